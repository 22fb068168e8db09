#include "base/AllocatorTuning.h"

#include <malloc.h>

#include <cstdio>

namespace {

// The largest request glibc lets its fast lists take (80 * sizeof(size_t) / 4).
constexpr int kLargestFastRequest = 160;

} // namespace

void TuneAllocatorForStreamThreads()
{
    // A block goes back to the arena it came from. Beyond the fast lists'
    // size that takes the arena's lock, and the thread that holds it may be
    // a stream thread of lower priority that waits long for a core on a busy
    // wall: while sixteen cameras started, the user interface stopped for up
    // to 60 ms at a time freeing, after handling the requests stream workers
    // had posted to it, blocks those threads had allocated. Blocks on the
    // fast lists go back without the lock; at the largest size they may
    // have (the default is 128 bytes) those waits were gone.
    if (mallopt(M_MXFAST, kLargestFastRequest) != 1)
        std::fprintf(stderr, "pxw-manager: the allocator kept its fast-list size\n");
}
