#pragma once

#include "common/lifetime.h"
#include "common/scheduler.h"
#include "core/unitactivity.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace zentrova {

class PanelServiceClient;

// Polls the queue statistics while a unit is loaded: once at start, then every 20000 ms.
// Polls never wait for each other; answers are applied in the order they arrive, and any that
// arrive after the run stopped are dropped. Failed polls change nothing.
class StatsPoll final : public UnitActivity {
public:
    using Apply = std::function<void(const QJsonObject &stats)>;
    // The token each poll asks with, read when it is sent; empty when there is none.
    using Token = std::function<QString()>;
    static constexpr qint64 periodMs = 20000;

    StatsPoll(Scheduler &scheduler, PanelServiceClient &service, Token token, Apply apply);
    ~StatsPoll() override;

    void start(const QString &unitId) override;
    void stop() override;

    bool isRunning() const { return m_run != nullptr; }

private:
    void pollOnce();

    Scheduler &m_scheduler;
    PanelServiceClient &m_service;
    Token m_token;
    Apply m_apply;
    // Stopped mark of the current run, shared with that run's requests.
    std::shared_ptr<bool> m_run;
    Scheduler::TaskId m_timer = 0;
    Lifetime m_lifetime;
};

} // namespace zentrova
