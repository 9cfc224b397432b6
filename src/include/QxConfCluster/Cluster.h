#pragma once
// The cluster of this node. Constructing a handle detects the cluster
// product and builds a fresh adapter for it; copies share that adapter.
// Every query asks the product anew: nothing is cached here.

#include <QxConfCluster/ClusterNodes.h>
#include <QxConfCluster/ClusterResourceGroups.h>

#include <QxMub/Export.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <cstdint>

namespace QxConfCluster {

class ClusterImpl;
class ClusterAdapters;

class QX_EXPORT Cluster {
public:
    // The values are those the configuration key "CLUSTER_TYPE" and the
    // tools show through their display texts (ClusterTexts.h).
    enum class ClusterType : std::int32_t { VCS = 0, SC = 1, PRV = 2, HACMP = 3, ZCR = 4, RHAS = 5, MSCS = 6, Unknown = 7 };
    enum class ClusterState : std::int32_t { Unknown = 0, Up = 1, Down = 2 };

    // Raises QxConf::ClusterException 211 when no cluster is detected; a
    // failing adapter constructor's exception passes unchanged.
    Cluster();
    Cluster(const Cluster& other);
    Cluster& operator=(const Cluster& other);
    ~Cluster();

    ClusterType GetType() const;
    QxMubStr::String_t GetName() const;

    ClusterState GetState() const;
    ClusterNodes GetNodes() const;
    ClusterResourceGroups GetGroups() const;
    ClusterNodes GetGroupNodes(QxMubStr::String_t groupName) const;
    QxMubStr::String_t GetVirtualIP(QxMubStr::String_t groupName) const;

private:
    // A new adapter without reference, chosen by the rule of ClusterAdapters.
    QX_NO_EXPORT static ClusterImpl* CreateClusterImpl();

    QxMubRef::RefPtr_t<ClusterImpl> m_impl;
};

}  // namespace QxConfCluster
