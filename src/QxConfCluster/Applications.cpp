/*
 * Forwards the collection's work to its implementation object and supplies the cluster's groups
 * for a load when the caller brings none.
 */
#include <QxConfCluster/Applications.h>

namespace QxConfCluster {

using QxMubStr::String_t;

bool Applications::IsInstanceAmbiguous(const String_t& name) const { return GetImpl()->IsInstanceAmbiguous(name); }

// Builds a Cluster, takes its groups and hands both to the overload below, which does the load.
void Applications::LoadConfig() {
    Cluster cluster;
    ClusterResourceGroups groups = cluster.GetGroups();
    LoadConfig(cluster, groups);
}

void Applications::LoadConfig(Cluster cluster, ClusterResourceGroups groups) {
    GetImpl()->LoadKVOConfig(cluster, groups);
}

bool Applications::AreAmbiguousInstancesPresent(String_t& text) const {
    return GetImpl()->AreAmbiguousInstancesPresent(text);
}

}  // namespace QxConfCluster
