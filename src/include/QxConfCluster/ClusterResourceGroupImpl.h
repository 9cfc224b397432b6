#pragma once
// The record behind ClusterResourceGroup, filled by an adapter.

#include <QxConfCluster/ClusterNode.h>
#include <QxConfCluster/ClusterResourceGroup.h>

#include <QxMub/RefCounted_t.h>

namespace QxConfCluster {

class ClusterResourceGroupImpl : public QxMubRef::RefCounted_t {
public:
    ClusterResourceGroupImpl() : m_name(""), m_virtualIP("") {}

    QxMubStr::String_t GetName() const { return m_name; }
    void SetName(const QxMubStr::String_t& name) { m_name = name; }
    std::uint16_t GetId() const { return m_id; }
    void SetId(std::uint16_t id) { m_id = id; }
    ClusterResourceGroup::RGState GetState() const { return m_state; }
    void SetState(ClusterResourceGroup::RGState state) { m_state = state; }
    ClusterResourceGroup::RGState GetLocalState() const { return m_localState; }
    void SetLocalState(ClusterResourceGroup::RGState state) { m_localState = state; }
    ClusterNode GetActiveNode() const { return m_activeNode; }
    void SetActiveNode(ClusterNode node) { m_activeNode = node; }

    // The stored address; on the first call a new Cluster is asked for it.
    // A failure leaves the group unasked, so the next call asks again; an
    // answer, null or empty included, is kept for good.
    QxMubStr::String_t GetVirtualIP();
    void SetVirtualIP(const QxMubStr::String_t& address) { m_virtualIP = address; }

private:
    QxMubStr::String_t m_name;
    std::uint16_t m_id = 0;
    ClusterResourceGroup::RGState m_state = ClusterResourceGroup::RGState::Unknown;
    ClusterResourceGroup::RGState m_localState = ClusterResourceGroup::RGState::Unknown;
    QxMubStr::String_t m_virtualIP;
    ClusterNode m_activeNode;
    // -1 not asked yet; 1 asked, the answer was a text; 0 asked, it was null.
    std::int32_t m_virtualIPMarker = -1;
};

}  // namespace QxConfCluster
