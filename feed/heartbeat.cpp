/*
 * Two one-shot timers take turns: the activity timer measures silence and, on running out, has a
 * ping sent and starts the pong timer, whose expiry reports the line dead. alive() leads back to
 * the first timer from either stage. A task id of 0 means not armed, which testing() and learnt()
 * rely on.
 */
#include "feed/heartbeat.h"

#include "common/logging.h"

#include <algorithm>
#include <utility>

namespace zentrova {

Heartbeat::Heartbeat(Scheduler &scheduler, qint64 maxActivityTimeoutMs, qint64 pongTimeoutMs,
                     Handlers handlers)
    : m_scheduler(scheduler)
    , m_maxActivityTimeoutMs(maxActivityTimeoutMs)
    , m_pongTimeoutMs(pongTimeoutMs)
    , m_handlers(std::move(handlers)) {}

Heartbeat::~Heartbeat() {
    stop();
}

void Heartbeat::start(qint64 serverTimeoutMs, std::optional<qint64> pingDelayMs) {
    m_serverTimeoutMs = serverTimeoutMs;
    setActivityTimeout(pingDelayMs);
    alive();
}

void Heartbeat::alive() {
    cancel(m_pongTimer);
    m_lastActivityMs = m_scheduler.nowMs();
    armActivityTimer(m_activityTimeoutMs);
}

void Heartbeat::learnt(std::optional<qint64> pingDelayMs) {
    setActivityTimeout(pingDelayMs);
    if (m_activityTimer != 0) {
        // With 20 s of silence behind it and a new timeout of 50 s, the timer is armed for the
        // remaining 30 s; with a new timeout of 15 s the due time has passed, and it is armed with
        // 0.
        const qint64 due = m_lastActivityMs + m_activityTimeoutMs;
        armActivityTimer(std::max<qint64>(0, due - m_scheduler.nowMs()));
    }
}

void Heartbeat::testLine() {
    cancel(m_activityTimer);
    qCDebug(lcFeed) << "testing the line: ping sent";
    m_handlers.ping();
    cancel(m_pongTimer);
    m_pongTimer = m_scheduler.singleShot(m_pongTimeoutMs, [this] {
        // Cleared before dead() runs, so testing() is already false inside that handler.
        m_pongTimer = 0;
        qCInfo(lcFeed).noquote() << "no pong within" << durationText(m_pongTimeoutMs)
                                 << "- the line is dead";
        m_handlers.dead();
    });
}

void Heartbeat::stop() {
    cancel(m_activityTimer);
    cancel(m_pongTimer);
}

void Heartbeat::setActivityTimeout(std::optional<qint64> pingDelayMs) {
    m_activityTimeoutMs = std::min(m_maxActivityTimeoutMs, m_serverTimeoutMs);
    if (pingDelayMs)
        m_activityTimeoutMs = std::min(m_activityTimeoutMs, *pingDelayMs);
}

void Heartbeat::armActivityTimer(qint64 delayMs) {
    cancel(m_activityTimer);
    m_activityTimer = m_scheduler.singleShot(delayMs, [this] {
        m_activityTimer = 0;
        testLine();
    });
}

void Heartbeat::cancel(Scheduler::TaskId &id) {
    m_scheduler.cancel(std::exchange(id, 0));
}

} // namespace zentrova
