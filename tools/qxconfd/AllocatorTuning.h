#pragma once
// How qxconfd's heap is set up before the server's threads start.
//
// glibc gives each thread that allocates while another holds the heap an
// arena of its own, up to eight per core, and keeps what is freed in each
// for that arena's next use. A list of a large node builds tens of MB of
// headers and XML in whichever worker thread serves it, so after some dozen
// lists every worker holds that much: 1.7 GB on a node of 10,000 policies,
// none of it in use. Two arenas keep the server's threads from contending
// for one while the freed memory is shared by all of them. An operator's
// own choice (MALLOC_ARENA_MAX, or glibc.malloc.arena_max in
// GLIBC_TUNABLES) is left as it is.

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace QxConfd {

inline void TuneAllocator() {
    constexpr int kArenas = 2;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr ||
        (tunables != nullptr && std::strstr(tunables, "glibc.malloc.arena_max") != nullptr))
        return;
    ::mallopt(M_ARENA_MAX, kArenas);
}

}  // namespace QxConfd
