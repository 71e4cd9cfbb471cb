#pragma once

namespace zentrova {

// Keeps the screen from blanking (screensaver and display power saving) while inhibited.
// Implementations do nothing where the platform offers neither.
class ScreenSaverInhibitor {
public:
    virtual ~ScreenSaverInhibitor() = default;
    virtual void setInhibited(bool inhibited) = 0;
};

} // namespace zentrova
