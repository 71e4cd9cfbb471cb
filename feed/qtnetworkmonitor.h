#pragma once

#include "common/scheduler.h"
#include "feed/networkmonitor.h"

#include <QObject>

#include <memory>
#include <optional>

namespace zentrova {

// Online and offline from QNetworkInformation's reachability. Without a backend it never signals.
class QtNetworkMonitor final : public NetworkMonitor {
public:
    explicit QtNetworkMonitor(Scheduler &scheduler);
    ~QtNetworkMonitor() override;

    void setHandler(Handler handler) override { m_handler = std::move(handler); }
    bool hasBackend() const { return m_backend; }

private:
    Scheduler &m_scheduler;
    Handler m_handler;
    std::unique_ptr<QObject> m_context;
    std::optional<bool> m_online; // unknown until the backend says
    bool m_backend = false;
};

} // namespace zentrova
