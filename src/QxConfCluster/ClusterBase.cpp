#include <QxConfCluster/ClusterBase.h>

#include <atomic>

namespace QxConfCluster {

namespace {

// Written by the monitor thread, read by whichever thread installs a
// policy: a plain bool would be a data race.
std::atomic<bool> g_clusterEnvDetected{false};

}  // namespace

void ClusterBase::SetClusterEnvDetected(bool detected) {
    g_clusterEnvDetected.store(detected, std::memory_order_release);
}

bool ClusterBase::GetClusterEnvDetected() { return g_clusterEnvDetected.load(std::memory_order_acquire); }

}  // namespace QxConfCluster
