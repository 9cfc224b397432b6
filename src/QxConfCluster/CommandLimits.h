#pragma once
// How much a product command may take: time, and what the command runner
// collects of its output. A command past one of them is stopped and its
// query fails, so that a product program that hangs or floods its output
// costs the node a bounded wait and bounded memory.
//
// Private to the cluster component (and its tests).

#include <cstddef>

namespace QxConfCluster::CommandLimits {

struct Limits {
    int timeLimitMs;        // from the start to the command's end
    std::size_t maxBytes;   // of its standard output
    std::size_t maxLines;   // of its standard output
};

// 60 s, 16 MiB, 262144 lines: far above what a product answers for a
// cluster of any size.
constexpr Limits kDefault{60000, std::size_t(16) << 20, std::size_t(1) << 18};

Limits Get();
// Test seam: the limits from now on; answers the previous ones.
Limits Set(const Limits& limits);

}  // namespace QxConfCluster::CommandLimits
