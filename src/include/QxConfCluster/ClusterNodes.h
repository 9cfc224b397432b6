#pragma once
// The nodes an adapter reported, in its order. A failed name lookup raises
// QxConf::ClusterNoNodeException.

#include <QxConfCluster/ClusterCollection.h>
#include <QxConfCluster/ClusterNodesImpl.h>

#include <QxMub/Export.h>

namespace QxConfCluster {

class QX_EXPORT ClusterNodes : public ClusterCollection<ClusterNodesImpl, ClusterNode> {};

}  // namespace QxConfCluster
