#pragma once

#include "screensaverinhibitor.h"

#include <memory>
#include <vector>

namespace zentrova {

// Several ways of keeping the screen awake held together, for a system where more than one
// thing may blank it (a desktop's screen-saver service and the X server's own saver).
class CombinedScreenSaverInhibitor final : public ScreenSaverInhibitor {
public:
    // A part added while inhibited is inhibited at once.
    void add(std::unique_ptr<ScreenSaverInhibitor> part);
    void setInhibited(bool inhibited) override;
    std::size_t size() const { return m_parts.size(); }

private:
    std::vector<std::unique_ptr<ScreenSaverInhibitor>> m_parts;
    bool m_inhibited = false;
};

} // namespace zentrova
