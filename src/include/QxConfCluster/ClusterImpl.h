#pragma once
// The base of every cluster adapter, one per product. It holds what every
// adapter fills in (name, type, command table, the three state tables, the
// resource-group state mapping) and answers every query an adapter does
// not override with a "not implemented" error.
//
// What an adapter constructor does, in order: its own members; its type;
// its command table (UNIX adapters put QX_SUDO and a blank before product
// programs, never before host-name commands); its three state tables; the
// local node name ("CLUSTER_LOCAL_NODENAME" of "conf.cluster", else a
// host-name query); the cluster name; OpenRGStateMapping(product key).
// Commands run through ClusterUtil::GetOut / GetOutColl, each command line
// first stored in m_command; a name from outside an adapter enters a
// command line only as one argument of its own. Failures are raised as
// QxConf::ClusterException from the adapter's own messages, caught
// messages as details. Nothing is cached: every query asks the product.

#include <QxConfCluster/Cluster.h>
#include <QxConfCluster/ClusterNode.h>
#include <QxConfCluster/ClusterNodes.h>
#include <QxConfCluster/ClusterResourceGroup.h>
#include <QxConfCluster/ClusterResourceGroups.h>

#include <QxMub/Configuration_t.h>
#include <QxMub/RefCounted_t.h>
#include <QxMub/String_t.h>

#include <cstdint>
#include <map>

namespace QxConfCluster {

class ClusterImpl : public QxMubRef::RefCounted_t {
public:
    ClusterImpl(const ClusterImpl&) = delete;
    ClusterImpl& operator=(const ClusterImpl&) = delete;

    // Errors 214, 215, 216, 217 and 672 with the adapter's type number:
    // traced, written to the application log, thrown as ClusterException.
    virtual Cluster::ClusterState GetState();
    virtual ClusterNodes GetNodes();
    virtual ClusterResourceGroups GetGroups();
    virtual ClusterNodes GetGroupNodes(QxMubStr::String_t groupName);
    virtual QxMubStr::String_t GetVirtualIP(QxMubStr::String_t groupName);

    // The value the mapping gives the word: "ONLINE" (any case) Online,
    // "UNKNOWN" (any case) Unknown, anything else, none included, Offline.
    // Read whatever the mapping flag says; adapters ask only when it is on.
    virtual ClusterResourceGroup::RGState MapRGState(QxMubStr::String_t word);

    QxMubStr::String_t GetName() const { return m_name; }
    Cluster::ClusterType GetType() const { return m_type; }

    // Empty name and command line, empty tables and mapping, type Unknown.
    ClusterImpl();

protected:
    // Deleted only through the release of its last reference.
    ~ClusterImpl() override;

    // Opens "conf.cluster" + ".RGState." + productKey into the mapping and
    // sets the flag; a namespace without attributes clears it again.
    void OpenRGStateMapping(const QxMubStr::String_t& productKey);

    // A product word looked up whole in its table; absent words read 0.
    ClusterNode::NodeState NodeStateOf(const QxMubStr::String_t& word) const;
    Cluster::ClusterState ClusterStateOf(const QxMubStr::String_t& word) const;
    // MapRGState when the mapping flag is on, else the group-state table.
    ClusterResourceGroup::RGState GroupStateOf(const QxMubStr::String_t& word);

    QxMubStr::String_t m_name;
    Cluster::ClusterType m_type = Cluster::ClusterType::Unknown;
    QxMubStr::String_t m_command;  // the command line about to run
    std::map<std::int32_t, QxMubStr::String_t> m_commands;
    std::map<QxMubStr::String_t, ClusterNode::NodeState> m_nodeStates;
    std::map<QxMubStr::String_t, ClusterResourceGroup::RGState> m_groupStates;
    std::map<QxMubStr::String_t, Cluster::ClusterState> m_clusterStates;
    QxMubConfig::Configuration_t m_rgStateMap;
    bool m_rgStateMapOn = false;

private:
    [[noreturn]] void RaiseNotImplemented(unsigned number) const;
};

}  // namespace QxConfCluster
