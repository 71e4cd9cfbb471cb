#pragma once

#include "common/scheduler.h"

namespace zentrova {

class ServiceNotifier;

// Tells the service manager once that the panel is up, when its window shows, and feeds the
// manager's watchdog from the UI thread at half the interval the manager asks for. A UI thread
// that hangs stops feeding it, and the manager restarts the panel.
class ServiceKeepAlive {
public:
    ServiceKeepAlive(Scheduler &scheduler, ServiceNotifier &notifier);
    ~ServiceKeepAlive();
    ServiceKeepAlive(const ServiceKeepAlive &) = delete;
    ServiceKeepAlive &operator=(const ServiceKeepAlive &) = delete;

    // Milliseconds between two keep-alives for a watchdog interval in microseconds: half of it,
    // at least 1 ms; 0 when nothing watches.
    static qint64 periodMs(qint64 watchdogUsec);

    // The window has shown its first frame. Only the first call tells the manager.
    void windowShown();
    bool readySent() const { return m_readySent; }

private:
    ServiceNotifier &m_notifier;
    Scheduler &m_scheduler;
    Scheduler::TaskId m_feeding = 0;
    bool m_readySent = false;
};

} // namespace zentrova
