#pragma once
// A resource group of the cluster as an adapter reported it. Copies share
// one record. Its virtual address is asked of the cluster on the first
// request only.

#include <QxConfCluster/ClusterNode.h>

#include <QxMub/Export.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <cstdint>

namespace QxConfCluster {

class ClusterResourceGroupImpl;

class QX_EXPORT ClusterResourceGroup {
public:
    // The state of the group in the cluster, and on this node.
    enum class RGState : std::int32_t { Unknown = 0, Online = 1, Offline = 2 };

    ClusterResourceGroup();  // a new record, see ClusterResourceGroupImpl
    ClusterResourceGroup(const ClusterResourceGroup& other);
    ClusterResourceGroup& operator=(const ClusterResourceGroup& other);
    ~ClusterResourceGroup();

    QxMubStr::String_t GetName() const;
    std::uint16_t GetId() const;
    RGState GetState() const;
    RGState GetLocalState() const;
    // Shares the stored node's record.
    ClusterNode GetActiveNode() const;
    // Fetched through a new Cluster on the first call that succeeds.
    QxMubStr::String_t GetVirtualIP() const;

    // Name (exact) and id; states, address and active node are not compared.
    bool operator==(const ClusterResourceGroup& other) const;

    // For the adapters that fill the record.
    ClusterResourceGroupImpl* GetImpl() const { return m_impl.Get(); }

private:
    QxMubRef::RefPtr_t<ClusterResourceGroupImpl> m_impl;
};

}  // namespace QxConfCluster
