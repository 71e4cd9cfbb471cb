#include "core/statspoll.h"

#include "common/logging.h"
#include "core/panelserviceclient.h"
#include "core/records.h"

namespace zentrova {

StatsPoll::StatsPoll(Scheduler &scheduler, PanelServiceClient &service, Token token, Apply apply)
    : m_scheduler(scheduler)
    , m_service(service)
    , m_token(std::move(token))
    , m_apply(std::move(apply)) {}

StatsPoll::~StatsPoll() {
    stop();
}

void StatsPoll::start(const QString &unitId) {
    Q_UNUSED(unitId); // the token, not the id, addresses the request
    stop();
    m_running = true;
    pollOnce();
    m_timer = m_scheduler.repeating(periodMs, [this] { pollOnce(); });
}

void StatsPoll::stop() {
    m_running = false;
    m_run.reset();
    m_scheduler.cancel(m_timer);
    m_timer = 0;
}

void StatsPoll::pollOnce() {
    if (!m_running)
        return;
    m_service.fetchStats(m_token ? m_token() : QString(),
                         m_run.guard([this](const ServiceResult &result) {
                             noteOutcome(result);
                             if (!result.ok())
                                 return;
                             // A body that is not an object has none of the figures.
                             const Stats stats = records::decodeStats(result.body.toObject());
                             m_scheduler.dispatch([this, stats] {
                                 if (m_apply)
                                     m_apply(stats);
                             });
                         }));
}

void StatsPoll::noteOutcome(const ServiceResult &result) {
    // Only changes: a poll that keeps failing every 20 s says so once.
    if (!result.ok() && !m_failing)
        qCInfo(lcRest).noquote() << "statistics failed:" << describe(*result.failure)
                                 << "- polling on every" << durationText(periodMs);
    else if (result.ok() && m_failing)
        qCInfo(lcRest) << "statistics answered again";
    m_failing = !result.ok();
}

} // namespace zentrova
