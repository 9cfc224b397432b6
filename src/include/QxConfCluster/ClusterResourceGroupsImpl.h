/*
 * Fixes the collection template to ClusterResourceGroup elements, with ClusterNoGroupException for
 * a failed name lookup.
 */
#pragma once

#include <QxConfCluster/ClusterCollectionImpl.h>
#include <QxConfCluster/ClusterResourceGroup.h>

namespace QxConfCluster {

class ClusterResourceGroupsImpl
    : public ClusterCollectionImpl<ClusterResourceGroup, QxConf::ClusterNoGroupException> {};

}  // namespace QxConfCluster
