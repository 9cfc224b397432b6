#pragma once
// The resource groups an adapter reported, in its order. A failed name
// lookup raises QxConf::ClusterNoGroupException; a bad index, like in every
// cluster collection, QxConf::ClusterNoNodeException.

#include <QxConfCluster/ClusterCollection.h>
#include <QxConfCluster/ClusterResourceGroupsImpl.h>

namespace QxConfCluster {

class ClusterResourceGroups : public ClusterCollection<ClusterResourceGroupsImpl, ClusterResourceGroup> {};

}  // namespace QxConfCluster
