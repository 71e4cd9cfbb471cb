#include "host/servicekeepalive.h"

#include "host/servicenotifier.h"

namespace zentrova {

ServiceKeepAlive::ServiceKeepAlive(Scheduler &scheduler, ServiceNotifier &notifier)
    : m_notifier(notifier)
    , m_scheduler(scheduler) {
    // Fed from the start, not only once ready: the manager may watch a start-up that hangs too.
    const qint64 period = periodMs(m_notifier.watchdogUsec());
    if (period > 0)
        m_feeding = m_scheduler.repeating(period, [this] { m_notifier.keepAlive(); });
}

ServiceKeepAlive::~ServiceKeepAlive() {
    m_scheduler.cancel(m_feeding);
}

qint64 ServiceKeepAlive::periodMs(qint64 watchdogUsec) {
    if (watchdogUsec <= 0)
        return 0;
    return qMax<qint64>(1, watchdogUsec / 2000);
}

void ServiceKeepAlive::windowShown() {
    if (m_readySent)
        return;
    m_readySent = true;
    m_notifier.ready();
}

} // namespace zentrova
