#pragma once

// Moved to host/ with the rest of the process start-up. Kept only for the files that still name
// this path (tests/ui/panel/tst_paneltext.cpp, tst_rendererprobe.cpp and
// tools/gallery/pulsebench.cpp); remove once they include host/ directly.
#include "host/scenegraphbackend.h"
