#pragma once

#include "host/servicenotifier.h"

namespace zentrova {

// systemd's notification socket (NOTIFY_SOCKET) and watchdog (WATCHDOG_USEC, WATCHDOG_PID),
// through libsystemd. Without them nothing is sent and nothing fails.
class SystemdNotifier final : public ServiceNotifier {
public:
    qint64 watchdogUsec() const override;
    void ready() override;
    void keepAlive() override;
};

} // namespace zentrova
