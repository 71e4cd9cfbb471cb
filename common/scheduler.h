#pragma once

#include <QtGlobal>

#include <exception>
#include <functional>

namespace zentrova {

// Everything of the panel runs on the UI thread through this interface: deferred tasks,
// one-shot and repeating timers and a monotonic clock. Production uses QtScheduler, tests use
// ManualScheduler so that every timing rule runs in virtual time.
//
// It is also the one place where callbacks are dispatched: an exception escaping any callback
// (timer, deferred task, or anything passed through dispatch()) goes to the error handler,
// which is how failures reach the ErrorGuard.
class Scheduler {
public:
    using TaskId = quint64; // 0 never names a task
    using Task = std::function<void()>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    virtual ~Scheduler() = default;

    // Milliseconds on a monotonic clock; only differences are meaningful.
    virtual qint64 nowMs() const = 0;

    // Runs the task in a later turn of the UI thread, after the current event; tasks posted
    // one after the other run in that order.
    virtual TaskId post(Task task) = 0;
    virtual TaskId singleShot(qint64 delayMs, Task task) = 0;
    virtual TaskId repeating(qint64 periodMs, Task task) = 0;
    // Harmless for an id that already ran, was cancelled, or is 0.
    virtual void cancel(TaskId id) = 0;

    // Runs a callback coming from elsewhere (network completions, socket events, actions
    // from QML) under the same guard as timers and tasks.
    void dispatch(const Task &callback) noexcept;

    void setErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }

private:
    ErrorHandler m_errorHandler;
};

} // namespace zentrova
