#pragma once
// The resource groups an adapter reported, in its order. A failed name
// lookup raises QxConf::ClusterNoGroupException; a bad index, like in every
// cluster collection, QxConf::ClusterNoNodeException.

#include <QxConfCluster/ClusterCollection.h>
#include <QxConfCluster/ClusterResourceGroupsImpl.h>

#include <QxMub/Export.h>

namespace QxConfCluster {

class QX_EXPORT ClusterResourceGroups : public ClusterCollection<ClusterResourceGroupsImpl, ClusterResourceGroup> {};

}  // namespace QxConfCluster
