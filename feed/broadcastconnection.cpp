#include "feed/broadcastconnection.h"

#include "common/logging.h"

#include <QJsonObject>

#include <algorithm>

namespace zentrova {

namespace {

// "code 4001 (refused), reason "Over quota", unclean", for the diagnostics; the protocol's own
// codes (4000 and up) with the reaction they call for.
QString closeText(std::optional<int> code, const QString &reason, bool clean = true) {
    QString text = QStringLiteral("no code");
    if (code && pusher::isPusherCode(*code))
        text = QStringLiteral("code %1 (%2)")
                   .arg(*code)
                   .arg(pusher::reactionName(pusher::reactionForCode(*code)));
    else if (code)
        text = QStringLiteral("code %1").arg(*code);
    if (!reason.trimmed().isEmpty())
        text += QStringLiteral(", reason \"%1\"").arg(clipped(reason));
    if (!clean)
        text += QStringLiteral(", unclean");
    return text;
}

} // namespace

BroadcastConnection::BroadcastConnection(Scheduler &scheduler, WebSocketFactory &factory,
                                         NetworkMonitor &network, BroadcastSettings settings,
                                         Backoff::Random random)
    : m_scheduler(scheduler)
    , m_factory(factory)
    , m_network(network)
    , m_settings(std::move(settings))
    , m_refusalWaits(BackoffPolicy{m_settings.refusalRetryMs, m_settings.maxRefusalRetryMs, 0})
    , m_pacing(m_settings.pacing, std::move(random))
    , m_records(m_scheduler, m_settings.activityTimeoutMs, m_settings.minPingDelayMs)
    , m_heartbeat(
          m_scheduler, m_settings.activityTimeoutMs, m_settings.pongTimeoutMs,
          {[this] { queueFrame(pusher::encodeMessage(pusher::events::ping, QJsonObject{})); },
           [this] { reconnect(pace(m_established, std::nullopt).value_or(0)); }})
    , m_outgoing(m_scheduler, [this](Serial serial) {
        // A frame whose socket closed in the meantime is dropped.
        return serial != 0 && serial == m_established ? m_records.socket(serial) : nullptr;
    }) {
    m_networkListener = m_network.addListener(
        m_lifetime.guard([this](NetworkMonitor::Change change) { onNetwork(change); }));
    m_clockJumpListener =
        m_scheduler.onClockJump(m_lifetime.guard([this](qint64) { onResumed(); }));
}

BroadcastConnection::~BroadcastConnection() {
    m_lifetime.reset();
    m_listeners.clear();
    m_network.removeListener(m_networkListener);
    m_scheduler.removeClockJumpListener(m_clockJumpListener);
    for (Scheduler::TaskId *timer :
         {&m_attemptTimer, &m_unavailableTimer, &m_retryTimer, &m_refusalTimer})
        cancelTimer(*timer);
}

BroadcastConnection::ListenerId
BroadcastConnection::onStateChange(std::function<void(ConnectionState, ConnectionState)> listener) {
    return addListener(Event::StateChange, [listener = std::move(listener)](const Emission &e) {
        listener(e.previous, e.current);
    });
}

BroadcastConnection::ListenerId BroadcastConnection::onEntered(ConnectionState state,
                                                               std::function<void()> listener) {
    return addListener(
        Event::Entered, [listener = std::move(listener)](const Emission &) { listener(); }, state);
}

BroadcastConnection::ListenerId
BroadcastConnection::onMessage(std::function<void(const pusher::Message &)> listener) {
    return addListener(Event::Message, [listener = std::move(listener)](const Emission &e) {
        listener(*e.message);
    });
}

BroadcastConnection::ListenerId
BroadcastConnection::onError(std::function<void(const ConnectionError &)> listener) {
    return addListener(Event::Error,
                       [listener = std::move(listener)](const Emission &e) { listener(*e.error); });
}

BroadcastConnection::ListenerId
BroadcastConnection::onConnectingIn(std::function<void(int delaySeconds)> listener) {
    return addListener(Event::ConnectingIn, [listener = std::move(listener)](const Emission &e) {
        listener(e.delaySeconds);
    });
}

BroadcastConnection::ListenerId BroadcastConnection::addListener(Event event, Listener listener,
                                                                 ConnectionState state) {
    return m_listeners.add({event, state}, std::move(listener));
}

bool BroadcastConnection::unbind(ListenerId id) {
    return m_listeners.remove(id);
}

bool BroadcastConnection::sendEvent(const QString &event, const QJsonValue &data,
                                    const std::optional<QString> &channel) {
    if (m_established == 0)
        return false;
    queueFrame(pusher::encodeMessage(event, data, channel));
    return true;
}

void BroadcastConnection::connect() {
    if (m_established == 0 && !m_loopRunning)
        runConnecting();
}

void BroadcastConnection::disconnect() {
    teardown();
    setState(ConnectionState::Disconnected);
}

// --- connecting and the attempt loop ---

void BroadcastConnection::runConnecting() {
    cancelTimer(m_refusalTimer);
    if (!m_factory.available()) {
        qCInfo(lcFeed) << "no WebSocket support on this machine";
        setState(ConnectionState::Failed);
        return;
    }
    const Lifetime::Watch watch = m_lifetime.watch();
    setState(ConnectionState::Connecting);
    // A listener of the change may have acted on the connection itself.
    if (!watch.alive() || m_state != ConnectionState::Connecting || m_loopRunning)
        return;
    cancelTimer(m_unavailableTimer);
    m_unavailableTimer = m_scheduler.singleShot(m_settings.unavailableTimeoutMs, [this] {
        m_unavailableTimer = 0;
        if (m_state == ConnectionState::Connecting)
            setState(ConnectionState::Unavailable);
    });
    startAttemptLoop();
}

void BroadcastConnection::startAttemptLoop() {
    m_loopRunning = true;
    m_attemptTimeoutMs = m_settings.firstAttemptTimeoutMs;
    startAttempt();
}

void BroadcastConnection::startAttempt() {
    const Serial serial = m_records.add();
    m_attempt = serial;
    cancelTimer(m_attemptTimer);
    m_attemptTimer = m_scheduler.singleShot(m_attemptTimeoutMs, [this] {
        m_attemptTimer = 0;
        onAttemptTimeout();
    });

    WebSocket::Handlers handlers;
    handlers.opened = m_lifetime.guard([this, serial] { onOpened(serial); });
    handlers.message =
        m_lifetime.guard([this, serial](const QString &text) { onMessage(serial, text); });
    handlers.error = m_lifetime.guard([this, serial](const QString &why) { onError(serial, why); });
    handlers.closed = m_lifetime.guard([this, serial](int code, const QString &reason, bool clean) {
        onClosed(serial, code, reason, clean);
    });
    std::unique_ptr<WebSocket> ws =
        m_factory.open(pusher::connectionUrl(m_settings), std::move(handlers));
    // The socket may have failed while it was being opened; its record then waits for the purge.
    m_records.attach(serial, std::move(ws));
}

void BroadcastConnection::onAttemptTimeout() {
    // Either the socket is still opening or awaits its first message (give up on it now), or it
    // already failed and the next attempt was waiting for this moment.
    retire(m_attempt);
    const qint64 timedOut = m_attemptTimeoutMs;
    m_attemptTimeoutMs = std::min(m_attemptTimeoutMs * 2, m_settings.maxAttemptTimeoutMs);
    qCInfo(lcFeed).noquote() << "no handshake within" << durationText(timedOut)
                             << "- new attempt, allowed" << durationText(m_attemptTimeoutMs);
    startAttempt();
}

void BroadcastConnection::endAttemptLoop() {
    cancelTimer(m_attemptTimer);
    m_loopRunning = false;
    m_attempt = 0;
}

// --- socket events ---

void BroadcastConnection::onOpened(Serial serial) {
    m_records.markOpened(serial);
}

void BroadcastConnection::onMessage(Serial serial, const QString &text) {
    if (serial == 0)
        return;
    if (serial == m_attempt) {
        if (m_records.opened(serial))
            handshake(text);
    } else if (serial == m_established) {
        establishedMessage(text);
    }
}

void BroadcastConnection::onError(Serial serial, const QString &description) {
    if (serial == 0)
        return;
    if (serial == m_attempt) {
        // An error before the socket opened fails the attempt; the next one starts when this
        // attempt's time-out runs out. After opening, its close decides.
        if (!m_records.opened(serial)) {
            qCInfo(lcFeed).noquote() << "attempt failed:" << clipped(description);
            retire(m_attempt);
        }
    } else if (serial == m_established) {
        qCInfo(lcFeed).noquote() << "socket error:" << clipped(description);
        emitError(ConnectionError::Type::WebSocketError, std::nullopt, description);
    }
}

void BroadcastConnection::onClosed(Serial serial, int code, const QString &reason, bool clean) {
    const std::optional<SocketRecords::Ending> ending = m_records.closed(serial, code, clean);
    if (!ending)
        return;
    // A socket let go before the current handshake may end after it (a dead line is only known
    // to be dead once the wait for its close runs out): its lesson holds for the current socket.
    if (ending->taught && m_established != 0 && m_established != serial)
        m_heartbeat.learnt(m_records.pingDelayMs());

    if (serial == m_attempt) {
        m_attempt = 0;
        if (ending->opened) {
            qCInfo(lcFeed).noquote()
                << "closed before the handshake:" << closeText(code, reason, clean);
            handshakeClosed(code, reason, pace(serial, code));
        }
        // Not opened: a failed attempt; the time-out starts the next one.
    } else if (serial == m_established) {
        qCInfo(lcFeed).noquote() << "connection closed:" << closeText(code, reason, clean);
        establishedClosed(code, reason, pace(serial, code));
    }
}

// --- handshake ---

void BroadcastConnection::handshake(const QString &text) {
    const pusher::DecodeResult decoded = pusher::decodeFrame(text);
    if (!decoded.message) {
        handshakeFault(decoded.error);
        return;
    }
    const pusher::Message &message = *decoded.message;
    if (message.event == pusher::events::connectionEstablished) {
        const QJsonObject data = message.data.toObject();
        const std::optional<qint64> serverMs =
            pusher::activityTimeoutMs(data.value(QLatin1String("activity_timeout")));
        if (!serverMs) {
            handshakeFault(QStringLiteral("handshake without activity_timeout, or with 0"));
            return;
        }
        accept(data.value(QLatin1String("socket_id")).toString(), *serverMs);
        return;
    }
    if (message.event == pusher::events::error) {
        const std::optional<int> code = pusher::errorCode(message.data);
        const QString reason = message.data.toObject().value(QLatin1String("message")).toString();
        qCInfo(lcFeed).noquote() << "handshake answered with pusher:error,"
                                 << closeText(code, reason);
        const std::optional<qint64> paced = pace(m_attempt, code);
        retire(m_attempt);
        endAttemptLoop();
        if ((!code || !pusher::isNormalClose(*code)) &&
            !emitError(ConnectionError::Type::PusherError, code, reason))
            return;
        const pusher::Reaction reaction = pusher::reactionForCode(code);
        applyReaction(reaction == pusher::Reaction::None ? pusher::Reaction::Backoff : reaction,
                      paced);
        return;
    }
    handshakeFault(QStringLiteral("unexpected first message: ") + message.event);
}

void BroadcastConnection::handshakeFault(const QString &why) {
    qCInfo(lcFeed).noquote() << "handshake fault:" << clipped(why);
    const std::optional<qint64> paced = pace(m_attempt, std::nullopt);
    retire(m_attempt);
    endAttemptLoop();
    if (!emitError(ConnectionError::Type::HandshakeError, std::nullopt, why))
        return;
    // The state stays as it is; a fresh start after the back-off delay.
    reconnect(paced.value_or(m_settings.backoffDelayMs));
}

void BroadcastConnection::handshakeClosed(int code, const QString &reason,
                                          std::optional<qint64> paced) {
    endAttemptLoop();
    if (!reportCode(code, reason))
        return;
    const pusher::Reaction reaction = pusher::reactionForCode(code);
    applyReaction(reaction == pusher::Reaction::None ? pusher::Reaction::Backoff : reaction, paced);
}

void BroadcastConnection::accept(const QString &socketId, qint64 serverTimeoutMs) {
    const Serial serial = m_attempt;
    endAttemptLoop();
    cancelTimer(m_unavailableTimer);
    m_established = serial;
    m_socketId = socketId;
    m_heartbeat.start(serverTimeoutMs, m_records.pingDelayMs());
    qCDebug(lcFeed).noquote() << "handshake accepted: socket" << clipped(socketId, 40)
                              << "activity timeout"
                              << durationText(m_heartbeat.activityTimeoutMs());
    setState(ConnectionState::Connected);
}

// --- the established socket ---

void BroadcastConnection::establishedMessage(const QString &text) {
    const pusher::DecodeResult decoded = pusher::decodeFrame(text);
    if (!decoded.message) {
        // Dropped, and no sign of life.
        qCInfo(lcFeed).noquote() << "frame dropped:" << clipped(decoded.error);
        emitError(ConnectionError::Type::MessageParseError, std::nullopt, decoded.error);
        return;
    }
    const pusher::Message &message = *decoded.message;
    m_heartbeat.alive();
    if (message.event == pusher::events::ping) {
        queueFrame(pusher::encodeMessage(pusher::events::pong, QJsonObject{}));
    } else if (message.event == pusher::events::error) {
        qCInfo(lcFeed).noquote()
            << "pusher:error,"
            << closeText(pusher::errorCode(message.data),
                         message.data.toObject().value(QLatin1String("message")).toString());
        if (!emitError(ConnectionError::Type::PusherError, pusher::errorCode(message.data),
                       message.data.toObject().value(QLatin1String("message")).toString()) ||
            m_established == 0)
            return;
    }
    Emission emission;
    emission.event = Event::Message;
    emission.message = &message;
    emitEvent(emission);
}

void BroadcastConnection::establishedClosed(int code, const QString &reason,
                                            std::optional<qint64> paced) {
    // The socket is let go at once; the state stays until the reconnection starts.
    m_established = 0;
    m_heartbeat.stop();
    if (!reportCode(code, reason))
        return;
    const Lifetime::Watch watch = m_lifetime.watch();
    applyReaction(pusher::reactionForCode(code), paced);
    if (!watch.alive())
        return;
    if (m_state != ConnectionState::Connecting && m_state != ConnectionState::Connected)
        return;
    reconnect(paced.value_or(m_settings.backoffDelayMs));
    // A paced wait can last half a minute: the line is down meanwhile, and the header says so.
    if (paced)
        setState(ConnectionState::Connecting);
}

std::optional<qint64> BroadcastConnection::pace(Serial serial, std::optional<int> code) {
    const std::optional<qint64> lifetimeMs = m_records.openForMs(serial);
    if (!lifetimeMs)
        return std::nullopt;
    return m_pacing.socketEnded(*lifetimeMs, code);
}

void BroadcastConnection::onNetwork(NetworkMonitor::Change change) {
    if (change == NetworkMonitor::Change::Resumed) {
        onResumed();
    } else if (change == NetworkMonitor::Change::Online) {
        if (m_state == ConnectionState::Connecting || m_state == ConnectionState::Unavailable) {
            qCInfo(lcFeed) << "network is back";
            reconnect(0);
        }
    } else if (m_established != 0 && !m_heartbeat.testing()) {
        // A line test already running answers the question by itself.
        qCInfo(lcFeed) << "network changed: testing the line";
        m_heartbeat.testLine();
    }
}

void BroadcastConnection::onResumed() {
    // An attempt or a wait from before the sleep is stale: start afresh, as when the network
    // comes back. An established socket is asked whether it still lives.
    if (m_state == ConnectionState::Connecting || m_state == ConnectionState::Unavailable) {
        qCInfo(lcFeed) << "woke up or the clock jumped: connecting afresh";
        // Timers that fell due in the sleep would otherwise still run first.
        cancelTimer(m_attemptTimer);
        cancelTimer(m_unavailableTimer);
        reconnect(0);
    } else if (m_established != 0 && !m_heartbeat.testing()) {
        qCInfo(lcFeed) << "woke up or the clock jumped: testing the line";
        m_heartbeat.testLine();
    }
}

// --- reactions and reconnection ---

void BroadcastConnection::applyReaction(pusher::Reaction reaction, std::optional<qint64> paced) {
    switch (reaction) {
    case pusher::Reaction::TlsOnly:
        m_records.forgetPingDelay();
        reconnect(paced.value_or(0));
        break;
    case pusher::Reaction::Refused:
        refuse();
        break;
    case pusher::Reaction::Backoff:
        reconnect(paced.value_or(m_settings.backoffDelayMs));
        break;
    case pusher::Reaction::Retry:
        reconnect(paced.value_or(0));
        break;
    case pusher::Reaction::None:
        break;
    }
}

void BroadcastConnection::refuse() {
    const qint64 now = m_scheduler.nowMs();
    // Refusals count as repeated until 30 quiet minutes (the longest wait) have passed since
    // the last wait ended. An accepted handshake alone does not start the waits over: a server
    // that accepts and then refuses at once would otherwise be asked every 5 minutes for ever.
    if (m_refusalWaits.failures() > 0 && now - m_refusalRetryAtMs >= m_settings.maxRefusalRetryMs)
        m_refusalWaits.reset();
    const qint64 delayMs = m_refusalWaits.next();
    qCInfo(lcFeed).noquote().nospace()
        << "refused by the server: asking again in " << durationText(delayMs) << " (refusal "
        << m_refusalWaits.failures() << " in a row)";

    const Lifetime::Watch watch = m_lifetime.watch();
    teardown();
    setState(ConnectionState::Disconnected);
    // A listener of the change may have acted on the connection itself.
    if (!watch.alive() || m_state != ConnectionState::Disconnected)
        return;
    // Nothing brings this earlier: the network signals do not act while disconnected.
    m_refusalTimer = m_scheduler.singleShot(delayMs, [this] {
        m_refusalTimer = 0;
        m_refusalRetryAtMs = m_scheduler.nowMs();
        runConnecting();
    });
    emitConnectingIn(delayMs);
}

void BroadcastConnection::reconnect(qint64 delayMs) {
    const qint64 due = m_scheduler.nowMs() + delayMs;
    // One reconnection at a time: the earliest asked for wins.
    if (m_retryTimer != 0 && m_retryDueMs <= due)
        return;
    cancelTimer(m_retryTimer);
    m_retryDueMs = due;
    if (delayMs > 0)
        qCInfo(lcFeed).noquote() << "reconnecting in" << durationText(delayMs);
    else
        qCInfo(lcFeed) << "reconnecting now";
    m_retryTimer = m_scheduler.singleShot(delayMs, [this] {
        m_retryTimer = 0;
        teardown();
        runConnecting();
    });
    if (delayMs > 0)
        emitConnectingIn(delayMs);
}

void BroadcastConnection::teardown() {
    retire(m_attempt);
    endAttemptLoop();
    for (Scheduler::TaskId *timer : {&m_unavailableTimer, &m_retryTimer, &m_refusalTimer})
        cancelTimer(*timer);
    m_heartbeat.stop();
    retire(m_established);
}

// --- sockets and frames ---

void BroadcastConnection::retire(Serial &current) {
    m_records.retire(std::exchange(current, 0));
}

void BroadcastConnection::queueFrame(const QString &frame) {
    m_outgoing.queue(m_established, frame);
}

// --- state and listeners ---

void BroadcastConnection::setState(ConnectionState next) {
    if (next == m_state)
        return;
    qCInfo(lcFeed).noquote() << "state" << connectionStateName(m_state) << "->"
                             << connectionStateName(next);
    Emission change;
    change.event = Event::StateChange;
    change.previous = m_state;
    change.current = next;
    m_state = next;
    const Lifetime::Watch watch = m_lifetime.watch();
    emitEvent(change);
    if (!watch.alive() || m_state != next)
        return;
    Emission entered = change;
    entered.event = Event::Entered;
    emitEvent(entered);
}

void BroadcastConnection::emitEvent(const Emission &emission) {
    const ConnectionState state =
        emission.event == Event::Entered ? emission.current : ConnectionState::Initialized;
    // Each listener under the scheduler's guard: a failing one ends itself only. The destructor
    // clears the listeners, which ends the emission when a listener destroys the connection.
    m_listeners.notify(
        {emission.event, state}, [this](const auto &call) { m_scheduler.dispatch(call); },
        emission);
}

void BroadcastConnection::emitConnectingIn(qint64 delayMs) {
    Emission emission;
    emission.event = Event::ConnectingIn;
    emission.delaySeconds = int((delayMs + 999) / 1000);
    emitEvent(emission);
}

bool BroadcastConnection::emitError(ConnectionError::Type type, std::optional<int> code,
                                    const QString &message) {
    const ConnectionError error{type, code, message};
    Emission emission;
    emission.event = Event::Error;
    emission.error = &error;
    const Lifetime::Watch watch = m_lifetime.watch();
    emitEvent(emission);
    return !!watch.alive();
}

bool BroadcastConnection::reportCode(int code, const QString &message) {
    if (pusher::isNormalClose(code))
        return true;
    return emitError(pusher::isPusherCode(code) ? ConnectionError::Type::PusherError
                                                : ConnectionError::Type::WebSocketError,
                     code, message);
}

void BroadcastConnection::cancelTimer(Scheduler::TaskId &id) {
    if (id != 0)
        m_scheduler.cancel(id);
    id = 0;
}

} // namespace zentrova
