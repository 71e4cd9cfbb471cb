#pragma once

#include "common/scheduler.h"

#include <functional>

namespace zentrova {

// Whole seconds until a scheduled retry of the panel load, for the loading screen to show. It
// counts down once a second on the scheduler's clock, rests at 0 while the retry runs, and is -1
// while no retry is scheduled or running. `changed` is called after every change of seconds().
class RetryCountdown {
public:
    RetryCountdown(Scheduler &scheduler, std::function<void()> changed);
    ~RetryCountdown();
    RetryCountdown(const RetryCountdown &) = delete;
    RetryCountdown &operator=(const RetryCountdown &) = delete;

    // A retry is due in `delayMs`.
    void start(qint64 delayMs);
    // No retry is scheduled or running any more.
    void clear();
    int seconds() const { return m_seconds; }

private:
    void tick();
    void set(int seconds);

    Scheduler &m_scheduler;
    std::function<void()> m_changed;
    Scheduler::TaskId m_tick = 0;
    qint64 m_dueMs = 0;
    int m_seconds = -1;
};

} // namespace zentrova
