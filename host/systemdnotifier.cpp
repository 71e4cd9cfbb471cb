#include "host/systemdnotifier.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <limits>

namespace zentrova {

qint64 SystemdNotifier::watchdogUsec() const {
    // Also 0 when the variables name another process: the watchdog then is not ours to feed.
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0)
        return 0;
    return qint64(qMin<uint64_t>(usec, uint64_t(std::numeric_limits<qint64>::max())));
}

// A failed send is not the panel's trouble: a manager that misses it restarts the panel.
void SystemdNotifier::ready() {
    sd_notify(0, "READY=1");
}

void SystemdNotifier::keepAlive() {
    sd_notify(0, "WATCHDOG=1");
}

} // namespace zentrova
