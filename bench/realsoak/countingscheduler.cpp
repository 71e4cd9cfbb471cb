#include "bench/realsoak/countingscheduler.h"

namespace zentrova::bench {

CountingScheduler::~CountingScheduler() {
    for (const auto &[own, inner] : m_armed)
        m_inner.cancel(inner);
}

Scheduler::TaskId CountingScheduler::post(Task task) {
    return arm(Kind::Post, 0, std::move(task));
}

Scheduler::TaskId CountingScheduler::singleShot(qint64 delayMs, Task task) {
    return arm(Kind::Once, delayMs, std::move(task));
}

Scheduler::TaskId CountingScheduler::repeating(qint64 periodMs, Task task) {
    return arm(Kind::Repeat, periodMs, std::move(task));
}

void CountingScheduler::cancel(TaskId id) {
    const auto it = m_armed.find(id);
    if (it == m_armed.end())
        return;
    m_inner.cancel(it->second);
    m_armed.erase(it);
}

Scheduler::TaskId CountingScheduler::arm(Kind kind, qint64 ms, Task task) {
    const TaskId own = m_nextId++;
    Task wrapped = [this, own, kind, task = std::move(task)] {
        // Forgotten before it runs, so the task may arm its successor freely.
        if (kind != Kind::Repeat)
            m_armed.erase(own);
        dispatch(task);
    };
    TaskId inner = 0;
    switch (kind) {
    case Kind::Post:
        inner = m_inner.post(std::move(wrapped));
        break;
    case Kind::Once:
        inner = m_inner.singleShot(ms, std::move(wrapped));
        break;
    case Kind::Repeat:
        inner = m_inner.repeating(ms, std::move(wrapped));
        break;
    }
    m_armed.emplace(own, inner);
    return own;
}

} // namespace zentrova::bench
