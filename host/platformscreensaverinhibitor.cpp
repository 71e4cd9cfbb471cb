#include "platformscreensaverinhibitor.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "winscreensaverinhibitor.h"
#else
#include "combinedscreensaverinhibitor.h"
#include "dbusscreensaverinhibitor.h"
#include "waylandidleinhibitor.h"
#include "xcbscreensaverinhibitor.h"
#endif

namespace zentrova {

std::unique_ptr<ScreenSaverInhibitor> createPlatformScreenSaverInhibitor(QWindow *window) {
#ifdef Q_OS_WIN
    Q_UNUSED(window);
    return std::make_unique<WinScreenSaverInhibitor>();
#else
    // A desktop's screen-saver service and what the window system itself blanks with: on X the
    // server's own saver and power saving (a desktop may leave that timer running, and
    // suspending it alone is harmless), on Wayland the compositor's idle timer. Each part is
    // left out where its window system is not the one Qt runs on.
    auto combined = std::make_unique<CombinedScreenSaverInhibitor>();
    combined->add(std::make_unique<DBusScreenSaverInhibitor>());
    combined->add(XcbScreenSaverInhibitor::forApplication());
    combined->add(WaylandIdleInhibitor::create(window));
    return combined;
#endif
}

} // namespace zentrova
