/*
 * A repeating scheduler task calls advance() while the driver runs, and elapsed() reads the same
 * scheduler's clock, so a late step moves animations further rather than slowing them.
 */
#include "host/pacedanimationdriver.h"

#include <algorithm>

namespace zentrova {

// The period is in whole milliseconds, at least 1: 15 steps per second give 1000 / 15 = 66.
PacedAnimationDriver::PacedAnimationDriver(Scheduler &scheduler, int stepsPerSecond,
                                           QObject *parent)
    : QAnimationDriver(parent)
    , m_scheduler(scheduler)
    , m_periodMs(std::max<qint64>(1, 1000 / std::max(1, stepsPerSecond))) {}

PacedAnimationDriver::~PacedAnimationDriver() {
    m_scheduler.cancel(m_steps);
}

qint64 PacedAnimationDriver::elapsed() const {
    return m_scheduler.nowMs() - m_startedMs;
}

void PacedAnimationDriver::start() {
    m_startedMs = m_scheduler.nowMs();
    m_scheduler.cancel(m_steps);
    m_steps = m_scheduler.repeating(m_periodMs, [this] { advance(); });
    QAnimationDriver::start();
}

void PacedAnimationDriver::stop() {
    m_scheduler.cancel(m_steps);
    m_steps = 0;
    QAnimationDriver::stop();
}

} // namespace zentrova
