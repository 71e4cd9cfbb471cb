#include "host/allocatorsettings.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zentrova {

void applyAllocatorSettings() {
#if defined(__GLIBC__)
    // Blocks of 128 KiB and more (images, blur buffers, reply bodies) get pages of their own,
    // which go back to the system when freed. Left alone, glibc raises this threshold after the
    // first such block is freed, and the start-up's big temporaries then stay in the heap as
    // holes for as long as the panel runs: months.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Two arenas for all threads. glibc gives each thread an arena of its own, whose freed
    // memory it keeps for that thread: the speech service's opening, a list of every voice
    // parsed on the speech thread, left megabytes there that no other thread could reuse.
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace zentrova
