/*
 * Keeps what the loader stores through the setters and works out on request, from the active node,
 * the state and the local host name, whether the instance is active on this host.
 */
#pragma once
// The record behind Instance, filled by the application loader.

#include <QxConfCluster/Instance.h>

#include <QxMub/RefCounted_t.h>

namespace QxConfCluster {

class InstanceImpl : public QxMubRef::RefCounted_t {
public:
    InstanceImpl();  // see Instance::Instance

    QxMubStr::String_t GetName() const { return m_name; }
    void SetName(const QxMubStr::String_t& name) { m_name = name; }
    Instance::InstanceState GetState() const { return m_state; }
    void SetState(Instance::InstanceState state) { m_state = state; }
    ClusterResourceGroup GetResourceGroup() const { return m_group; }
    void SetResourceGroup(const ClusterResourceGroup& group) { m_group = group; }
    ClusterNode GetActiveNode() const { return m_activeNode; }
    void SetActiveNode(const ClusterNode& node) { m_activeNode = node; }
    bool IsNodeLocalResponsible() const { return m_responsible; }
    QxMubStr::String_t GetLocalHost() const { return m_localHost; }
    // Replaces the name only; m_localNodeConfigured keeps its value.
    void SetLocalHost(const QxMubStr::String_t& host) { m_localHost = host; }

    bool IsActiveNodeLocal() const;

private:
    QxMubStr::String_t m_name;
    Instance::InstanceState m_state = Instance::InstanceState::Unknown;
    // A handle to a shared record: later changes to the group's record show here too, and likewise
    // for the node below.
    ClusterResourceGroup m_group;
    ClusterNode m_activeNode;
    bool m_responsible = false;
    // Selects the comparison in IsActiveNodeLocal: names as texts when set, else the host name
    // resolved from the active node.
    bool m_localNodeConfigured = false;
    QxMubStr::String_t m_localHost;
};

}  // namespace QxConfCluster
