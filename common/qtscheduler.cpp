#include "qtscheduler.h"

#include <QMetaObject>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <time.h>
#endif

namespace zentrova {

QtScheduler::QtScheduler(QObject *parent)
    : QObject(parent) {
    m_clock.start();
}

QtScheduler::~QtScheduler() {
    for (auto &[id, timer] : m_timers)
        delete timer;
}

qint64 QtScheduler::nowMs() const {
    return m_clock.elapsed();
}

Scheduler::TaskId QtScheduler::post(Task task) {
    const TaskId id = m_nextId++;
    m_posted.emplace(id, std::move(task));
    // Queued invocations keep their order, so posted tasks run first in, first out.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            auto it = m_posted.find(id);
            if (it == m_posted.end())
                return; // cancelled
            Task task = std::move(it->second);
            m_posted.erase(it);
            dispatch(task);
        },
        Qt::QueuedConnection);
    return id;
}

Scheduler::TaskId QtScheduler::singleShot(qint64 delayMs, Task task) {
    return startTimer(delayMs, false, std::move(task));
}

Scheduler::TaskId QtScheduler::repeating(qint64 periodMs, Task task) {
    return startTimer(periodMs, true, std::move(task));
}

Scheduler::TaskId QtScheduler::startTimer(qint64 ms, bool repeat, Task task) {
    const TaskId id = m_nextId++;
    auto *timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeat);
    timer->setInterval(std::chrono::milliseconds(qMax<qint64>(0, ms)));
    const qint64 period = qMax<qint64>(0, ms);
    connect(
        timer, &QTimer::timeout, this,
        [this, id, repeat, period, due = wallClockMs() + period, task = std::move(task)]() mutable {
            const qint64 fired = wallClockMs();
            checkLateness(due, fired);
            due = fired + period;
            // A listener of the jump may have cancelled this very timer.
            if (m_timers.find(id) == m_timers.end())
                return;
            if (!repeat) {
                // Forget the timer before the task runs, so the task may arm a new one freely.
                if (auto it = m_timers.find(id); it != m_timers.end()) {
                    it->second->deleteLater();
                    m_timers.erase(it);
                }
            }
            dispatch(task);
        });
    m_timers.emplace(id, timer);
    timer->start();
    return id;
}

qint64 QtScheduler::wallClockMs() {
#ifdef Q_OS_LINUX
    // The monotonic clock of QElapsedTimer and QTimer stands still during a suspend.
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0)
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#endif
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

void QtScheduler::checkLateness(qint64 dueMs, qint64 firedMs) {
    if (!isNewClockJump(dueMs, firedMs, m_lastJumpMs))
        return;
    m_lastJumpMs = firedMs;
    reportClockJump(firedMs - dueMs);
}

void QtScheduler::cancel(TaskId id) {
    if (id == 0)
        return;
    if (m_posted.erase(id))
        return;
    if (auto it = m_timers.find(id); it != m_timers.end()) {
        it->second->stop();
        it->second->deleteLater();
        m_timers.erase(it);
    }
}

} // namespace zentrova
