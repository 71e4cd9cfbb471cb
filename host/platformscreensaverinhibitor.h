#pragma once

#include "screensaverinhibitor.h"

#include <memory>

namespace zentrova {

// What keeps the screen awake on the platform the program runs on. Needs the QGuiApplication.
std::unique_ptr<ScreenSaverInhibitor> createPlatformScreenSaverInhibitor();

} // namespace zentrova
