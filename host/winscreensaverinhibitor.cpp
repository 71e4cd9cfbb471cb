#include "winscreensaverinhibitor.h"

#include <windows.h>

namespace zentrova {

void WinScreenSaverInhibitor::setInhibited(bool inhibited) {
    SetThreadExecutionState(inhibited ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED)
                                      : ES_CONTINUOUS);
}

} // namespace zentrova
