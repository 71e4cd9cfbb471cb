#pragma once

#include "common/lifetime.h"
#include "common/scheduler.h"
#include "core/stats.h"
#include "core/unitactivity.h"

#include <QString>

#include <functional>
#include <memory>

namespace zentrova {

class PanelServiceClient;
struct ServiceResult;

// Polls the queue statistics while a unit is loaded: once at start, then every 20000 ms.
// Polls never wait for each other; answers are applied in the order they arrive, and any that
// arrive after the run stopped are dropped. Failed polls change nothing.
class StatsPoll final : public UnitActivity {
public:
    using Apply = std::function<void(const Stats &stats)>;
    // The token each poll asks with, read when it is sent; empty when there is none.
    using Token = std::function<QString()>;
    static constexpr qint64 periodMs = 20000;

    StatsPoll(Scheduler &scheduler, PanelServiceClient &service, Token token, Apply apply);
    ~StatsPoll() override;

    void start(const QString &unitId) override;
    void stop() override;

    bool isRunning() const { return m_running; }

private:
    void pollOnce();
    void noteOutcome(const ServiceResult &result);

    Scheduler &m_scheduler;
    PanelServiceClient &m_service;
    Token m_token;
    Apply m_apply;
    bool m_running = false;
    bool m_failing = false; // the last answered poll failed
    Scheduler::TaskId m_timer = 0;
    // Reset at every stop, so answers to a run's requests end with that run.
    Lifetime m_run;
};

} // namespace zentrova
