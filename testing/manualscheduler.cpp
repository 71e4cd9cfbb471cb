#include "testing/manualscheduler.h"

#include <algorithm>

namespace zentrova {

Scheduler::TaskId ManualScheduler::post(Task task) {
    const TaskId id = m_nextId++;
    m_posted.emplace_back(id, std::move(task));
    return id;
}

Scheduler::TaskId ManualScheduler::singleShot(qint64 delayMs, Task task) {
    const TaskId id = m_nextId++;
    m_timers.emplace(id, Timer{m_now + std::max<qint64>(0, delayMs), 0, std::move(task)});
    return id;
}

Scheduler::TaskId ManualScheduler::repeating(qint64 periodMs, Task task) {
    const TaskId id = m_nextId++;
    const qint64 period = std::max<qint64>(1, periodMs);
    m_timers.emplace(id, Timer{m_now + period, period, std::move(task)});
    return id;
}

void ManualScheduler::cancel(TaskId id) {
    if (id == 0)
        return;
    if (m_timers.erase(id))
        return;
    auto it = std::find_if(m_posted.begin(), m_posted.end(),
                           [id](const auto &entry) { return entry.first == id; });
    if (it != m_posted.end())
        m_posted.erase(it);
}

qint64 ManualScheduler::nextDueInMs() const {
    if (m_timers.empty())
        return -1;
    qint64 due = m_timers.begin()->second.due;
    for (const auto &[id, timer] : m_timers)
        due = std::min(due, timer.due);
    return due - m_now;
}

void ManualScheduler::runPosted() {
    while (!m_posted.empty()) {
        Task task = std::move(m_posted.front().second);
        m_posted.pop_front();
        dispatch(task);
    }
}

void ManualScheduler::advance(qint64 ms) {
    const qint64 target = m_now + std::max<qint64>(0, ms);
    for (;;) {
        runPosted();
        // Earliest due timer; ids grow with arming order, so the map order breaks ties.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= target &&
                (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        // Later than due only after suspend().
        m_now = std::max(m_now, next->second.due);
        Task task;
        if (next->second.period > 0) {
            // A late repeating timer keeps its period from now, without catching up.
            next->second.due = std::max(next->second.due, m_now) + next->second.period;
            task = next->second.task; // the timer stays armed; cancel() from the task is safe
        } else {
            task = std::move(next->second.task);
            m_timers.erase(next);
        }
        dispatch(task);
    }
    m_now = target;
}

void ManualScheduler::suspend(qint64 ms) {
    runPosted();
    m_now += std::max<qint64>(0, ms);
    // The earliest timer is the first to fire, and the one that notices.
    const qint64 next = nextDueInMs();
    if (!m_timers.empty() && isNewClockJump(m_now + next, m_now, -1))
        reportClockJump(-next);
    advance(0);
}

} // namespace zentrova
