#include "host/speechopening.h"

namespace zentrova {

SpeechOpening::SpeechOpening(Scheduler &scheduler, std::function<void()> open)
    : m_scheduler(scheduler)
    , m_open(std::move(open)) {}

SpeechOpening::~SpeechOpening() {
    m_scheduler.cancel(m_bound);
}

void SpeechOpening::windowShown() {
    if (m_armed || m_opened)
        return;
    m_armed = true;
    m_bound = m_scheduler.singleShot(kBoundMs, [this] {
        m_bound = 0;
        openOnce();
    });
}

void SpeechOpening::panelShown() {
    openOnce();
}

void SpeechOpening::openOnce() {
    if (m_opened)
        return;
    m_opened = true;
    m_scheduler.cancel(m_bound);
    m_bound = 0;
    m_open();
}

} // namespace zentrova
