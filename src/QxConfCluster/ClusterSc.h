#pragma once
// The adapter for Sun Cluster. It asks the query programs
// scha_cluster_get, scha_resourcegroup_get and scha_resource_get for one
// property at a time ("-O <property>", with "-G <group>", "-R <resource>"
// or a node name where the property needs one), so one query runs many
// commands.

#include <QxConfCluster/ClusterImpl.h>

#include <QxMub/Exception_t.h>
#include <QxMub/String_t.h>

#include <functional>

namespace QxConfCluster {

class ClusterSc : public ClusterImpl {
public:
    // Fails with 310 when a step of the construction fails.
    ClusterSc();

    Cluster::ClusterState GetState() override;
    ClusterNodes GetNodes() override;
    ClusterResourceGroups GetGroups() override;
    ClusterNodes GetGroupNodes(QxMubStr::String_t groupName) override;
    // The host names of the group's first logical host name resource; empty
    // when it has none. Fails only when its resource list cannot be read.
    QxMubStr::String_t GetVirtualIP(QxMubStr::String_t groupName) override;

protected:
    ~ClusterSc() override;

private:
    // A node with id and state from their queries. A failing query leaves
    // the state Unknown and is handed to onFailure; the node is kept.
    ClusterNode NodeRecord(const QxMubStr::String_t& name,
                           const std::function<void(const QxMubMsg::Exception_t&)>& onFailure);
    // The group's state on the local node (RG_STATE); Unknown when the query fails.
    ClusterResourceGroup::RGState LocalStateOf(const QxMubStr::String_t& groupName);
    // State and active node: the first of the group's nodes it is online on.
    void FindActiveNode(ClusterResourceGroup& group);

    QxMubStr::String_t m_localNode;
};

}  // namespace QxConfCluster
