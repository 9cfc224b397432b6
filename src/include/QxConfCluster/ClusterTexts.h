#pragma once
// Display texts of the cluster enumerations, as the monitor and the
// command-line tools show them, and the daemon file by which each UNIX
// product is recognised. The cluster type texts are also the values of the
// configuration key "CLUSTER_TYPE". A value outside its enumeration shows
// as "Unknown".

#include <QxConfCluster/Cluster.h>
#include <QxConfCluster/ClusterNode.h>
#include <QxConfCluster/ClusterResourceGroup.h>

#include <QxMub/String_t.h>

#include <cstdint>

namespace QxConfCluster {

const QxMubStr::String_t& ClusterTypeText(Cluster::ClusterType type);
const QxMubStr::String_t& ClusterStateText(Cluster::ClusterState state);
const QxMubStr::String_t& NodeStateText(ClusterNode::NodeState state);
const QxMubStr::String_t& RGStateText(ClusterResourceGroup::RGState state);
// Instance::InstanceState: 0 Unknown, 1 Online, 2 Offline.
const QxMubStr::String_t& InstanceStateText(std::int32_t state);

// The product whose display text equals text exactly; false when none does
// ("Unknown" names no product).
bool ClusterTypeFromText(const QxMubStr::String_t& text, Cluster::ClusterType& type);

// The absolute path of the product's daemon file; empty for MSCS, for
// Unknown and for values outside the enumeration.
const QxMubStr::String_t& DaemonFile(Cluster::ClusterType type);

}  // namespace QxConfCluster
