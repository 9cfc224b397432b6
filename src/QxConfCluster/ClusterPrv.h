#pragma once
// The adapter for Parvane, whose resource groups are packages. It reads
// the column reports of "prvview" (cluster, nodes, packages; "-v" for the
// nodes of multi-node packages), the package configuration of
// "prvgetconf -p <package>" and, for the address, the package's run script.

#include <QxConfCluster/ClusterImpl.h>

#include <QxMub/String_t.h>

#include <vector>

namespace QxConfCluster {

class ClusterPrv : public ClusterImpl {
public:
    // Fails with 234 when a step of the construction fails.
    ClusterPrv();

    Cluster::ClusterState GetState() override;
    ClusterNodes GetNodes() override;
    ClusterResourceGroups GetGroups() override;
    ClusterNodes GetGroupNodes(QxMubStr::String_t packageName) override;
    // Empty when the run script has no "IP[0]"; fails only when prvgetconf does.
    QxMubStr::String_t GetVirtualIP(QxMubStr::String_t packageName) override;

protected:
    ~ClusterPrv() override;

private:
    std::vector<QxMubStr::String_t> View(std::initializer_list<QxMubStr::String_t> args);
    std::vector<QxMubStr::String_t> PackageConf(const QxMubStr::String_t& packageName);
    // Local state and active node of a multi-node package from "prvview -v";
    // both stay unset when this node does not run it.
    void FindOnThisNode(ClusterResourceGroup& group, const ClusterNodes& nodes);

    QxMubStr::String_t m_localNode;
};

// The parsing of Parvane's outputs, apart from the commands that give them.
namespace PrvOutput {

// The address of a run script: the dotted digits of the first "IP[0]"
// value, without quotes; empty when there is none.
QxMubStr::String_t AddressOfRunScript(const std::vector<QxMubStr::String_t>& script);
// True for a run script line whose key is "IP[0]"; address is then its
// dotted digits (empty when it has none).
bool IsAddressLine(const QxMubStr::String_t& line, QxMubStr::String_t& address);

// The run script path of a package configuration; empty when none.
QxMubStr::String_t RunScriptOf(const std::vector<QxMubStr::String_t>& conf);

// The node names of "prvview -v" listed under "NODE_NAME" in the section of
// the package.
std::vector<QxMubStr::String_t> MultiNodeHosts(const std::vector<QxMubStr::String_t>& view,
                                               const QxMubStr::String_t& packageName);

}  // namespace PrvOutput

}  // namespace QxConfCluster
