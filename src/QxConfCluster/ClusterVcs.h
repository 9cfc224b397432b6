#pragma once
// The adapter for VERITAS Cluster Server on Windows. It finds the product's
// programs haclus, hasys, hagrp and hares below the home directory the
// registry names (HKEY_LOCAL_MACHINE "SOFTWARE\VERITAS\VCS\Base",
// "HomeDirectory") and reads the cluster from their output. No QX_SUDO
// words go before its commands; each name from outside is one argument.
// Query failures are traced, logged and raised with the caught messages
// as details; steps the queries go on after are only traced.

#include <QxConfCluster/ClusterImpl.h>
#include <QxConfCluster/Cmd.h>

#include <QxMub/String_t.h>

#include <initializer_list>
#include <vector>

namespace QxConfCluster {

class ClusterVcs : public ClusterImpl {
public:
    // Raises 336 with the failure as details: the registry key or value
    // missing, or the host-name or cluster-name command failing.
    ClusterVcs();

    // The cluster state word of the local system (236 when it cannot be had).
    Cluster::ClusterState GetState() override;
    // The systems in listed order, with id (0xFFFF when unknown) and state (338).
    ClusterNodes GetNodes() override;
    // The service groups in listed order, id from 1 (345).
    ClusterResourceGroups GetGroups() override;
    // The systems of the group's system list, in list order.
    ClusterNodes GetGroupNodes(QxMubStr::String_t groupName) override;
    // The Address of the first resource of the group that has one, or "".
    QxMubStr::String_t GetVirtualIP(QxMubStr::String_t rgName) override;

protected:
    ~ClusterVcs() override;

private:
    enum Program : std::int32_t { Haclus = 0, Hasys = 1, Hagrp = 2, Hares = 3 };

    // The command table's program with the arguments, each one of its own.
    Cmd Command(Program program, std::initializer_list<QxMubStr::String_t> args) const;
    // Runs the command, its command line first in the scratch command line.
    QxMubStr::String_t FirstLine(const Cmd& cmd, const QxMubStr::String_t& commandLine);
    QxMubStr::String_t FirstLine(Program program, std::initializer_list<QxMubStr::String_t> args);
    std::vector<QxMubStr::String_t> AllLines(Program program, std::initializer_list<QxMubStr::String_t> args);

    // A group-state word of the output: through the mapping (with "|" read
    // as "_") when it is on, else the group-state table.
    ClusterResourceGroup::RGState GroupState(const QxMubStr::String_t& word);
    // The state of the group on the system, as hagrp -state -sys reports it.
    ClusterResourceGroup::RGState StateOn(const QxMubStr::String_t& group, const QxMubStr::String_t& system);
    // Local state, and the global state when the local one cannot be read.
    void ReadLocalState(ClusterResourceGroup& group);
    // State and active node from the states on the group's systems.
    void ReadGlobalState(ClusterResourceGroup& group);

    QxMubStr::String_t m_prefix;  // a double quote, the home directory, "\bin\"
    QxMubStr::String_t m_localNode;
};

}  // namespace QxConfCluster
