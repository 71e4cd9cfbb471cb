#pragma once

#include "common/scheduler.h"

#include <QAnimationDriver>

namespace zentrova {

// Advances every animation of the thread it is installed on at a fixed pace instead of once
// per display frame. Where the scene graph paints on the CPU each step repaints the animated
// area, so the pace is what the pulses cost.
class PacedAnimationDriver final : public QAnimationDriver {
public:
    PacedAnimationDriver(Scheduler &scheduler, int stepsPerSecond, QObject *parent = nullptr);
    ~PacedAnimationDriver() override;

    // Milliseconds since the driver last started, on the scheduler's clock.
    qint64 elapsed() const override;

protected:
    void start() override;
    void stop() override;

private:
    Scheduler &m_scheduler;
    qint64 m_periodMs;
    qint64 m_startedMs = 0;
    Scheduler::TaskId m_steps = 0;
};

} // namespace zentrova
