#pragma once
// The nodes an adapter reported, in its order. A failed name lookup raises
// QxConf::ClusterNoNodeException.

#include <QxConfCluster/ClusterCollection.h>
#include <QxConfCluster/ClusterNodesImpl.h>

namespace QxConfCluster {

class ClusterNodes : public ClusterCollection<ClusterNodesImpl, ClusterNode> {};

}  // namespace QxConfCluster
