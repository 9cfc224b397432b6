#pragma once
// qxconfd's soft limit of open descriptors, raised to its hard limit before
// any thread starts.
//
// A change of many installed files keeps each file it replaces open until
// the change is done, so that freeing the old file's blocks is not part of
// its rename but left to a thread of its own afterwards; how many it may
// keep open that way follows the soft limit (see DeferredRelease). Service
// managers commonly start a server with a soft limit of 1,024 and a hard
// limit far above it, leaving the raise to the server: under 1,024, past
// 256 files a change would hold the rest by links. Every descriptor qxconfd
// waits on is waited on with epoll or poll, never select, so numbers past
// 1,024 are safe.

#include <sys/resource.h>

namespace QxConfd {

inline void RaiseDescriptorLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    // Refused (a hard limit above what the kernel allows): the limit as it
    // was still serves.
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace QxConfd
