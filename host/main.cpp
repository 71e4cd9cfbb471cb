// Zentrova Painel. Everything the UI needs is compiled in; there are no arguments and no
// configuration file.
#include "host/panelprogram.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char *argv[]) {
#if defined(__GLIBC__)
    // Blocks of 128 KiB and more (images, blur buffers, reply bodies) get pages of their own,
    // which go back to the system when freed. Left alone, glibc raises this threshold after the
    // first such block is freed, and the start-up's big temporaries then stay in the heap as
    // holes for as long as the panel runs: months.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    return zentrova::runPanelProgram(argc, argv);
}
