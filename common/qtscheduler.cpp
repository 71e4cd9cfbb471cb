#include "qtscheduler.h"

#include <QMetaObject>
#include <QTimer>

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
    connect(timer, &QTimer::timeout, this, [this, id, repeat, task = std::move(task)] {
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
