/*
 * Stores one node's name, id, state and type in a reference-counted object that ClusterNode
 * handles point to, so a value set here shows through each handle sharing the record.
 */
#pragma once
// The record behind ClusterNode, filled by an adapter.

#include <QxConfCluster/ClusterNode.h>

#include <QxMub/RefCounted_t.h>

namespace QxConfCluster {

class ClusterNodeImpl : public QxMubRef::RefCounted_t {
public:
    // The name starts as an empty text, not null; id 0 and state Unknown come from the member
    // initialisers.
    ClusterNodeImpl() : m_name("") {}

    QxMubStr::String_t GetName() const { return m_name; }
    void SetName(const QxMubStr::String_t& name) { m_name = name; }
    std::uint16_t GetId() const { return m_id; }
    void SetId(std::uint16_t id) { m_id = id; }
    ClusterNode::NodeState GetState() const { return m_state; }
    void SetState(ClusterNode::NodeState state) { m_state = state; }
    ClusterNode::NodeType GetType() const { return m_type; }
    void SetType(ClusterNode::NodeType type) { m_type = type; }

private:
    QxMubStr::String_t m_name;
    std::uint16_t m_id = 0;
    ClusterNode::NodeState m_state = ClusterNode::NodeState::Unknown;
    ClusterNode::NodeType m_type{};
};

}  // namespace QxConfCluster
