#pragma once

#include "common/backoff.h"
#include "common/lifetime.h"
#include "common/listeners.h"
#include "common/scheduler.h"
#include "feed/broadcastsettings.h"
#include "feed/connectionerror.h"
#include "feed/connectionstate.h"
#include "feed/heartbeat.h"
#include "feed/networkmonitor.h"
#include "feed/outgoingframes.h"
#include "feed/pusherprotocol.h"
#include "feed/reconnectpacing.h"
#include "feed/socketrecords.h"
#include "feed/websocketfactory.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zentrova {

// The panel's one WebSocket connection to the broadcast server, client side of the Pusher
// protocol. It keeps itself up (attempts with growing time-outs, heartbeats, reconnection after
// a loss, the system's network signals) and reports its state to its listeners. Every timer
// comes from the scheduler, every socket from the factory.
//
// This class is the attempt loop and the state machine; the other jobs live in their own parts:
//   feed/socketrecords.*    the sockets still held and the ping delay their ends teach
//   feed/heartbeat.*        telling a live line from a dead one on the established socket
//   feed/outgoingframes.*   frames written in a later turn, never on a newer socket
//   feed/reconnectpacing.*  slower reconnection while sockets keep dying young
//   feed/pusherprotocol.*   decoding and encoding frames, the close code's reaction
//   common/listeners.h      the listeners of each event, safe to change while called
//   common/backoff.*        the growing waits after refusals by the server
class BroadcastConnection {
public:
    using ListenerId = quint64; // 0 never names a listener

    // `random` spreads the waits while sockets keep dying young (see ReconnectPacing).
    BroadcastConnection(Scheduler &scheduler, WebSocketFactory &factory, NetworkMonitor &network,
                        BroadcastSettings settings,
                        Backoff::Random random = Backoff::systemRandom());
    // Silent: no listener is called, every timer is cancelled and every socket dropped.
    ~BroadcastConnection();

    BroadcastConnection(const BroadcastConnection &) = delete;
    BroadcastConnection &operator=(const BroadcastConnection &) = delete;

    ConnectionState state() const { return m_state; }
    QString stateName() const { return connectionStateName(m_state); }
    // From the last accepted handshake; empty before the first.
    QString socketId() const { return m_socketId; }

    // Listeners, one kind per event; those of one event are called in the order bound, each
    // under the scheduler's guard. A listener may unbind others, act on the connection or destroy
    // it; a listener unbound meanwhile is not called.
    //
    // Every change of state, before the listeners of the state entered.
    ListenerId
    onStateChange(std::function<void(ConnectionState previous, ConnectionState current)> listener);
    // Entering exactly `state`; when it is Connected, socketId() holds the new id.
    ListenerId onEntered(ConnectionState state, std::function<void()> listener);
    // Every message on the established socket, the protocol's own included.
    ListenerId onMessage(std::function<void(const pusher::Message &)> listener);
    ListenerId onError(std::function<void(const ConnectionError &)> listener);
    // A new attempt is due in this many seconds, rounded up.
    ListenerId onConnectingIn(std::function<void(int delaySeconds)> listener);
    bool unbind(ListenerId id);
    int listenerCount() const { return m_listeners.count(); }

    // Sends one message on the established socket, in a later turn of the UI thread and in call
    // order. False, and nothing is sent then or later, when no handshake is accepted or the
    // socket is gone.
    bool sendEvent(const QString &event, const QJsonValue &data,
                   const std::optional<QString> &channel = std::nullopt);

    // Starts connecting unless a socket is established or an attempt is running.
    void connect();
    // Tears everything down for good: state `disconnected`, and unlike a refusal by the server
    // no later attempt.
    void disconnect();

    const BroadcastSettings &settings() const { return m_settings; }
    // The ping delay learnt from short-lived sockets, if any.
    std::optional<qint64> pingDelayMs() const { return m_records.pingDelayMs(); }
    // Sockets the connection still holds (opening, established or finishing their close).
    int socketCount() const { return m_records.count(); }

private:
    using Serial = SocketRecords::Serial;

    enum class Event { StateChange, Entered, Message, Error, ConnectingIn };
    // One emission; which members mean something depends on the event.
    struct Emission {
        Event event = Event::StateChange;
        ConnectionState previous = ConnectionState::Initialized;
        ConnectionState current = ConnectionState::Initialized;
        const pusher::Message *message = nullptr;
        const ConnectionError *error = nullptr;
        int delaySeconds = 0;
    };
    using Listener = KeyedListeners<std::pair<Event, ConnectionState>, const Emission &>::Listener;

    void runConnecting();
    void startAttemptLoop();
    void startAttempt();
    void onAttemptTimeout();
    void endAttemptLoop();

    void onOpened(Serial serial);
    void onMessage(Serial serial, const QString &text);
    void onError(Serial serial, const QString &description);
    void onClosed(Serial serial, int code, const QString &reason, bool clean);

    void handshake(const QString &text);
    void handshakeClosed(int code, const QString &reason, std::optional<qint64> paced);
    void handshakeFault(const QString &why);
    void accept(const QString &socketId, qint64 serverTimeoutMs);
    void establishedMessage(const QString &text);
    void establishedClosed(int code, const QString &reason, std::optional<qint64> paced);

    // The wait after a socket that had opened ended, while sockets keep dying young; none: the
    // usual wait.
    std::optional<qint64> pace(Serial serial, std::optional<int> code);
    // `paced`, when given, replaces the reaction's own delay.
    void applyReaction(pusher::Reaction reaction, std::optional<qint64> paced = std::nullopt);
    void refuse();
    void reconnect(qint64 delayMs);
    void teardown();
    void onNetwork(NetworkMonitor::Change change);
    // The machine woke up, or the clock jumped: a socket that looks open may be dead.
    void onResumed();

    // Lets the socket of the attempt or the established one go, and forgets it as such.
    void retire(Serial &current);
    // Queues a frame for the established socket.
    void queueFrame(const QString &frame);

    void setState(ConnectionState next);
    ListenerId addListener(Event event, Listener listener,
                           ConnectionState state = ConnectionState::Initialized);
    void emitEvent(const Emission &emission);
    void emitConnectingIn(qint64 delayMs);
    // False when a listener destroyed the connection meanwhile.
    bool emitError(ConnectionError::Type type, std::optional<int> code, const QString &message);
    bool reportCode(int code, const QString &message);
    void cancelTimer(Scheduler::TaskId &id);

    Scheduler &m_scheduler;
    WebSocketFactory &m_factory;
    NetworkMonitor &m_network;
    NetworkMonitor::ListenerId m_networkListener = 0;
    Listeners<qint64>::Id m_clockJumpListener = 0;
    const BroadcastSettings m_settings;

    ConnectionState m_state = ConnectionState::Initialized;
    QString m_socketId;
    Backoff m_refusalWaits;        // refusals in a row and the wait after each
    qint64 m_refusalRetryAtMs = 0; // when the last wait after a refusal ended
    ReconnectPacing m_pacing;

    SocketRecords m_records;
    Heartbeat m_heartbeat;     // runs while a socket is established
    OutgoingFrames m_outgoing; // frames for the established socket
    Serial m_attempt = 0;      // the socket of the running attempt
    Serial m_established = 0;  // the socket whose handshake was accepted
    bool m_loopRunning = false;
    qint64 m_attemptTimeoutMs = 0;

    Scheduler::TaskId m_attemptTimer = 0;
    Scheduler::TaskId m_unavailableTimer = 0;
    Scheduler::TaskId m_retryTimer = 0;
    qint64 m_retryDueMs = 0;
    Scheduler::TaskId m_refusalTimer = 0;

    // By event, and for Entered by the state entered (Initialized for the other events).
    KeyedListeners<std::pair<Event, ConnectionState>, const Emission &> m_listeners;

    // Also lets an emission notice that a listener destroyed the connection.
    Lifetime m_lifetime;
};

} // namespace zentrova
