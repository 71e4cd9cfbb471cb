#pragma once

#include "screensaverinhibitor.h"

#include <memory>

class QWindow;

namespace zentrova {

// What keeps the screen awake on the platform the program runs on, for the panel's window: on
// Wayland the screen is held through the window's own surface. Needs the QGuiApplication.
std::unique_ptr<ScreenSaverInhibitor> createPlatformScreenSaverInhibitor(QWindow *window);

} // namespace zentrova
