#pragma once

#include "common/scheduler.h"

#include <functional>

namespace zentrova {

// Gives the allocator's freed memory back to the system once the start-up has settled, and
// again now and then. Start-up and every call leave freed blocks inside the heap that glibc
// keeps as the process's own dirty pages (parsed replies, the QML compiler's work, the speech
// service's voice list); trimming returns the whole free pages among them. Nothing that is in
// use is touched, so nothing is paid back later in page faults.
class HeapTrim {
public:
    // After the window first shows: the speech service's opening, which follows it, is done.
    static constexpr qint64 kSettledMs = 20000;
    static constexpr qint64 kIntervalMs = 30 * 60 * 1000;

    // `trim` returns free heap pages to the system; by default glibc's malloc_trim, and nothing
    // where there is no glibc.
    explicit HeapTrim(Scheduler &scheduler, std::function<void()> trim = systemTrim());
    ~HeapTrim();
    HeapTrim(const HeapTrim &) = delete;
    HeapTrim &operator=(const HeapTrim &) = delete;

    // The window shows: the first trim follows kSettledMs later, then one every kIntervalMs.
    // Later calls change nothing.
    void windowShown();

    static std::function<void()> systemTrim();

private:
    Scheduler &m_scheduler;
    std::function<void()> m_trim;
    Scheduler::TaskId m_first = 0;
    Scheduler::TaskId m_repeat = 0;
};

} // namespace zentrova
