/*
 * Forwards the getters to the implementation object that the default constructor creates.
 * GetVirtualIP can be slow or fail, as its first call may query the cluster.
 */
#include <QxConfCluster/ClusterResourceGroup.h>

#include <QxConfCluster/ClusterResourceGroupImpl.h>

namespace QxConfCluster {

ClusterResourceGroup::ClusterResourceGroup() : m_impl(new ClusterResourceGroupImpl) {}

ClusterResourceGroup::ClusterResourceGroup(const ClusterResourceGroup& other) = default;

ClusterResourceGroup& ClusterResourceGroup::operator=(const ClusterResourceGroup& other) = default;

ClusterResourceGroup::~ClusterResourceGroup() = default;

QxMubStr::String_t ClusterResourceGroup::GetName() const { return m_impl->GetName(); }

std::uint16_t ClusterResourceGroup::GetId() const { return m_impl->GetId(); }

ClusterResourceGroup::RGState ClusterResourceGroup::GetState() const { return m_impl->GetState(); }

ClusterResourceGroup::RGState ClusterResourceGroup::GetLocalState() const { return m_impl->GetLocalState(); }

ClusterNode ClusterResourceGroup::GetActiveNode() const { return m_impl->GetActiveNode(); }

QxMubStr::String_t ClusterResourceGroup::GetVirtualIP() const { return m_impl->GetVirtualIP(); }

// State and active node are not compared, so a group that moved to another node still equals its
// earlier record. The id is compared, and adapters that number groups by list position can give
// the same group another id later.
bool ClusterResourceGroup::operator==(const ClusterResourceGroup& other) const {
    return GetName() == other.GetName() && GetId() == other.GetId();
}

}  // namespace QxConfCluster
