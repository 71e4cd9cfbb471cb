#pragma once

#include "common/scheduler.h"

#include <deque>
#include <map>

namespace zentrova {

// Virtual-time scheduler for tests, benchmarks and the soak run: nothing happens until the
// owner calls advance(), which runs everything that falls due, in time order, exactly.
class ManualScheduler final : public Scheduler {
public:
    qint64 nowMs() const override { return m_now; }
    TaskId post(Task task) override;
    TaskId singleShot(qint64 delayMs, Task task) override;
    TaskId repeating(qint64 periodMs, Task task) override;
    void cancel(TaskId id) override;

    // Moves the clock forward by ms, running posted tasks and every timer that falls due.
    // Timers due at the same moment run in the order they were armed.
    void advance(qint64 ms);
    // Runs the posted tasks (and zero-delay timers) without moving the clock.
    void flush() { advance(0); }
    // The machine sleeps for ms: the clock jumps forward without running anything, then timers
    // that fell due meanwhile run late, in due order. As the running program would, a jump of
    // clockJumpMs or more past a timer's due time is reported first.
    void suspend(qint64 ms);

    // Timers armed and posted tasks not yet run; a finished component should leave none.
    int pendingCount() const { return int(m_timers.size() + m_posted.size()); }
    // Milliseconds until the next timer falls due, or -1 when none is armed.
    qint64 nextDueInMs() const;

private:
    struct Timer {
        qint64 due;
        qint64 period; // 0 for a one-shot
        Task task;
    };
    void runPosted();

    qint64 m_now = 0;
    TaskId m_nextId = 1;
    std::deque<std::pair<TaskId, Task>> m_posted;
    std::map<TaskId, Timer> m_timers;
};

} // namespace zentrova
