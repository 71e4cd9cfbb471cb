#pragma once

#include "common/scheduler.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace zentrova {

// Tells a live line from a dead one on the established socket. After an activity timeout of
// silence it has a ping sent; a line that stays silent for the pong wait after that is dead. A
// socket can look open for a long time on a line that died, so silence is the only sign; its
// timers stand apart from the attempt loop's so that each reads on its own.
class Heartbeat {
public:
    struct Handlers {
        std::function<void()> ping; // send a ping on the established socket
        std::function<void()> dead; // the ping went unanswered
    };

    // `maxActivityTimeoutMs` and `pongTimeoutMs` as in BroadcastSettings.
    Heartbeat(Scheduler &scheduler, qint64 maxActivityTimeoutMs, qint64 pongTimeoutMs,
              Handlers handlers);
    // Cancels both timers.
    ~Heartbeat();

    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;

    // A handshake was accepted with the server's activity timeout; the silence counts from now.
    // The activity timeout is the smallest of the server's, the ceiling and a learnt ping delay.
    void start(qint64 serverTimeoutMs, std::optional<qint64> pingDelayMs);
    // A sign of life: the silence counts again from now, and a running line test has its answer.
    void alive();
    // A ping delay learnt meanwhile. Silence still counts from the last sign of life; a running
    // line test goes on.
    void learnt(std::optional<qint64> pingDelayMs);
    // Sends a ping now and waits for the pong.
    void testLine();
    // A line test is waiting for its answer.
    bool testing() const { return m_pongTimer != 0; }
    // The established socket is gone.
    void stop();

    qint64 activityTimeoutMs() const { return m_activityTimeoutMs; }

private:
    void setActivityTimeout(std::optional<qint64> pingDelayMs);
    void armActivityTimer(qint64 delayMs);
    void cancel(Scheduler::TaskId &id);

    Scheduler &m_scheduler;
    const qint64 m_maxActivityTimeoutMs;
    const qint64 m_pongTimeoutMs;
    const Handlers m_handlers;
    qint64 m_serverTimeoutMs = 0; // what the last accepted handshake asked for
    qint64 m_activityTimeoutMs = 0;
    qint64 m_lastActivityMs = 0; // the last sign of life
    Scheduler::TaskId m_activityTimer = 0;
    Scheduler::TaskId m_pongTimer = 0;
};

} // namespace zentrova
