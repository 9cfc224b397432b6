/*
 * Keeps one process-wide set of limits behind a mutex; both functions copy it whole, so no reader
 * sees a half-changed set.
 */
#include "CommandLimits.h"

#include <mutex>

namespace QxConfCluster::CommandLimits {

namespace {

std::mutex g_mutex;
Limits g_limits = kDefault;

}  // namespace

Limits Get() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_limits;
}

Limits Set(const Limits& limits) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const Limits previous = g_limits;
    g_limits = limits;
    return previous;
}

}  // namespace QxConfCluster::CommandLimits
