/*
 * Fixes the collection template to ClusterNode elements, with ClusterNoNodeException for a failed
 * name lookup.
 */
#pragma once

#include <QxConfCluster/ClusterCollectionImpl.h>
#include <QxConfCluster/ClusterNode.h>

namespace QxConfCluster {

class ClusterNodesImpl : public ClusterCollectionImpl<ClusterNode, QxConf::ClusterNoNodeException> {};

}  // namespace QxConfCluster
