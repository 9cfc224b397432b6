#pragma once
// qxconfd's soft limit of open descriptors, raised to its hard limit before
// any thread starts.
//
// A change of many installed files keeps each file it replaces open until
// the change is done, so that freeing the old file's blocks is not part of
// its rename but left to a thread of its own afterwards; a process may keep
// a quarter of its soft limit open that way. Service managers commonly start
// a server with a soft limit of 1,024 and a hard limit far above it, leaving
// the raise to the server: past 256 files, an update would free each
// replaced file inside the rename again. Every descriptor qxconfd waits on
// is waited on with epoll or poll, never select, so numbers past 1,024 are
// safe.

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
