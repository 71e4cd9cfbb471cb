#include "core/retrycountdown.h"

namespace zentrova {

RetryCountdown::RetryCountdown(Scheduler &scheduler, std::function<void()> changed)
    : m_scheduler(scheduler)
    , m_changed(std::move(changed)) {}

RetryCountdown::~RetryCountdown() {
    m_scheduler.cancel(m_tick);
}

void RetryCountdown::start(qint64 delayMs) {
    m_dueMs = m_scheduler.nowMs() + qMax<qint64>(0, delayMs);
    tick();
}

void RetryCountdown::clear() {
    m_scheduler.cancel(m_tick);
    m_tick = 0;
    set(-1);
}

void RetryCountdown::tick() {
    m_scheduler.cancel(m_tick);
    m_tick = 0;
    const qint64 left = qMax<qint64>(0, m_dueMs - m_scheduler.nowMs());
    // Rounded up: "1 s" shows until the retry starts, "0 s" only while it runs.
    const int seconds = int((left + 999) / 1000);
    set(seconds);
    if (seconds > 0)
        m_tick = m_scheduler.singleShot(left - qint64(seconds - 1) * 1000, [this] { tick(); });
}

void RetryCountdown::set(int seconds) {
    if (seconds == m_seconds)
        return;
    m_seconds = seconds;
    if (m_changed)
        m_changed();
}

} // namespace zentrova
