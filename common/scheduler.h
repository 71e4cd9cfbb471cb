#pragma once

#include "common/listeners.h"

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
// which is how failures reach PanelApp and its error screen.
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

    // A timer that fires this much later than it was due means the clock jumped: the machine
    // was suspended (or the thread stalled), and whatever was open meanwhile may be dead.
    static constexpr qint64 clockJumpMs = 15000;
    using ClockJumpListener = std::function<void(qint64 lateMs)>;
    // Told once per jump, how late the first timer to notice it was; several may listen.
    Listeners<qint64>::Id onClockJump(ClockJumpListener listener) {
        return m_clockJumps.add(std::move(listener));
    }
    bool removeClockJumpListener(Listeners<qint64>::Id id) { return m_clockJumps.remove(id); }
    // Whether a timer due at dueMs that fired at firedMs reveals a new jump, the last one having
    // been noticed at lastJumpMs (-1 for none): every timer pending across a jump fires late,
    // and those due before it was noticed belong to that same jump.
    static bool isNewClockJump(qint64 dueMs, qint64 firedMs, qint64 lastJumpMs) {
        return firedMs - dueMs >= clockJumpMs && dueMs > lastJumpMs;
    }

protected:
    // For the implementations, when a timer noticed a jump.
    void reportClockJump(qint64 lateMs) {
        m_clockJumps.notify([this](const auto &call) { dispatch(call); }, lateMs);
    }

private:
    ErrorHandler m_errorHandler;
    Listeners<qint64> m_clockJumps;
};

} // namespace zentrova
