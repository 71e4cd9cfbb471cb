/*
 * Schedules the first trim once and lets that task start the repeating one; both callbacks capture
 * this, so the destructor cancels them.
 */
#include "host/heaptrim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zentrova {

HeapTrim::HeapTrim(Scheduler &scheduler, std::function<void()> trim)
    : m_scheduler(scheduler)
    , m_trim(std::move(trim)) {}

HeapTrim::~HeapTrim() {
    m_scheduler.cancel(m_first);
    m_scheduler.cancel(m_repeat);
}

void HeapTrim::windowShown() {
    // m_first keeps its id after the task fires, which makes later calls return here.
    if (m_first || !m_trim)
        return;
    m_first = m_scheduler.singleShot(kSettledMs, [this] {
        m_trim();
        m_repeat = m_scheduler.repeating(kIntervalMs, [this] { m_trim(); });
    });
}

std::function<void()> HeapTrim::systemTrim() {
#if defined(__GLIBC__)
    return [] { malloc_trim(0); };
#else
    return {};
#endif
}

} // namespace zentrova
