#include "combinedscreensaverinhibitor.h"

namespace zentrova {

void CombinedScreenSaverInhibitor::add(std::unique_ptr<ScreenSaverInhibitor> part) {
    if (!part)
        return;
    if (m_inhibited)
        part->setInhibited(true);
    m_parts.push_back(std::move(part));
}

void CombinedScreenSaverInhibitor::setInhibited(bool inhibited) {
    m_inhibited = inhibited;
    for (const auto &part : m_parts)
        part->setInhibited(inhibited);
}

} // namespace zentrova
