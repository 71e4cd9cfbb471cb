#pragma once

// Moved to host/ with the rest of the process start-up. Kept only for the files that still name
// this path (tests/ui/panel/tst_rendererprobe.cpp); remove once they include host/ directly.
#include "host/rendererprobe.h"
