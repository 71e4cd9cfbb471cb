#pragma once

#include "common/scheduler.h"
#include "feed/networkmonitor.h"

#include <QObject>

#include <memory>
#include <optional>

namespace zentrova {

// Online and offline from QNetworkInformation's reachability (without a backend it never
// signals them), and the return from a suspend from logind where there is one.
class QtNetworkMonitor final : public NetworkMonitor {
public:
    explicit QtNetworkMonitor(Scheduler &scheduler);
    ~QtNetworkMonitor() override;

    bool hasBackend() const { return m_backend; }

private:
    Scheduler &m_scheduler;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QObject> m_sleepWatch;
    std::optional<bool> m_online; // unknown until the backend says
    bool m_backend = false;
};

} // namespace zentrova
