#include "platformscreensaverinhibitor.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "winscreensaverinhibitor.h"
#else
#include "combinedscreensaverinhibitor.h"
#include "dbusscreensaverinhibitor.h"
#include "xcbscreensaverinhibitor.h"
#endif

namespace zentrova {

std::unique_ptr<ScreenSaverInhibitor> createPlatformScreenSaverInhibitor() {
#ifdef Q_OS_WIN
    return std::make_unique<WinScreenSaverInhibitor>();
#else
    // A desktop's screen-saver service and, on X, the server's own saver and power saving: a
    // desktop may leave the server's timer running, and suspending it alone is harmless.
    auto combined = std::make_unique<CombinedScreenSaverInhibitor>();
    combined->add(std::make_unique<DBusScreenSaverInhibitor>());
    combined->add(XcbScreenSaverInhibitor::forApplication());
    return combined;
#endif
}

} // namespace zentrova
