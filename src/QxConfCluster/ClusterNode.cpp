/*
 * Forwards the getters to the implementation object in m_impl, which the default constructor
 * creates, so a new node can be queried at once.
 */
#include <QxConfCluster/ClusterNode.h>

#include <QxConfCluster/ClusterNodeImpl.h>

namespace QxConfCluster {

ClusterNode::ClusterNode() : m_impl(new ClusterNodeImpl) {}

ClusterNode::ClusterNode(const ClusterNode& other) = default;

ClusterNode& ClusterNode::operator=(const ClusterNode& other) = default;

ClusterNode::~ClusterNode() = default;

QxMubStr::String_t ClusterNode::GetName() const { return m_impl->GetName(); }

std::uint16_t ClusterNode::GetId() const { return m_impl->GetId(); }

ClusterNode::NodeState ClusterNode::GetState() const { return m_impl->GetState(); }

ClusterNode::NodeType ClusterNode::GetType() const { return m_impl->GetType(); }

// The type is not compared, but the state is: the same node read before and after going down
// compares unequal.
bool ClusterNode::operator==(const ClusterNode& other) const {
    return GetName() == other.GetName() && GetId() == other.GetId() && GetState() == other.GetState();
}

}  // namespace QxConfCluster
