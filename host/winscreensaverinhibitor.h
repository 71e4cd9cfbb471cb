#pragma once

#include "screensaverinhibitor.h"

namespace zentrova {

// Windows: asks for the display to stay on through the thread's execution state.
class WinScreenSaverInhibitor final : public ScreenSaverInhibitor {
public:
    ~WinScreenSaverInhibitor() override { setInhibited(false); }
    void setInhibited(bool inhibited) override;
};

} // namespace zentrova
