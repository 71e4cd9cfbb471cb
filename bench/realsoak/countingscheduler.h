#pragma once

#include "common/scheduler.h"

#include <unordered_map>

namespace zentrova::bench {

// Passes everything on to the real scheduler and keeps the ids of what is still armed (posted
// tasks not yet run, one-shots not yet fired, repeating timers not cancelled), so a run over
// real sockets can tell what a component left behind. Callbacks run through this scheduler's
// own dispatch, so its error handler is the one that sees exceptions.
class CountingScheduler final : public Scheduler {
public:
    explicit CountingScheduler(Scheduler &inner)
        : m_inner(inner) {}
    // Cancels whatever is still armed: the inner scheduler may outlive this one.
    ~CountingScheduler() override;

    qint64 nowMs() const override { return m_inner.nowMs(); }
    TaskId post(Task task) override;
    TaskId singleShot(qint64 delayMs, Task task) override;
    TaskId repeating(qint64 periodMs, Task task) override;
    void cancel(TaskId id) override;

    int pendingCount() const { return int(m_armed.size()); }

private:
    enum class Kind { Post, Once, Repeat };
    TaskId arm(Kind kind, qint64 ms, Task task);

    Scheduler &m_inner;
    TaskId m_nextId = 1;
    std::unordered_map<TaskId, TaskId> m_armed; // own id -> the inner scheduler's id
};

} // namespace zentrova::bench
