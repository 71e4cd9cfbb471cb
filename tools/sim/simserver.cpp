/*
 * Serves the REST interface and the broadcast WebSocket from one TLS port. start() binds the HTTP
 * server; REST requests go through handleRest() to the DemoQueue, while upgraded sockets come
 * through acceptSockets() to openPeer(), which plays the handshake, and their frames then go to
 * handleFrame(). Calls and status changes update the queue first and are then broadcast to the
 * established peers subscribed to the channel. Planned handshakes, flapping, silence and failing
 * ticket lists are settings that later connections or requests consult, so they are set before the
 * event they should affect. Timers and time come from a Scheduler, which a caller can supply.
 */
#include "tools/sim/simserver.h"

#include "common/qtscheduler.h"
#include "tools/sim/pusherframes.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

namespace zentrova::sim {

namespace {

using Status = QHttpServerResponder::StatusCode;

const QString apiPanelPrefix = QStringLiteral("/api/panel/");
const QString appPathPrefix = QStringLiteral("/app/");

bool isAuthorizedChannel(const QString &channel) {
    return channel.startsWith(QLatin1String("private-")) ||
           channel.startsWith(QLatin1String("presence-"));
}

QJsonObject message(const QString &text) {
    return QJsonObject{{QStringLiteral("message"), text}};
}

// A handshake sent by hand (after a held or replaced one) makes the socket a served one.
bool isHandshake(const QString &frame) {
    const std::optional<ClientMessage> parsed = parseClientFrame(frame);
    return parsed && parsed->event == QLatin1String("pusher:connection_established");
}

} // namespace

// One connected socket and what it has subscribed to. A peer exists from openPeer() until its
// socket disconnects, including sockets that were refused or left without a handshake.
struct SimServer::Peer {
    QWebSocket *socket = nullptr; // child of the server, deleted once disconnected
    QString socketId;
    QStringList channels;
    bool established = false; // got pusher:connection_established
};

// m_scheduler refers to what m_ownScheduler points at. Members are initialised in the order of
// their declaration, so m_ownScheduler has to be declared first.
SimServer::SimServer(QObject *parent)
    : QObject(parent)
    , m_ownScheduler(std::make_unique<QtScheduler>())
    , m_scheduler(*m_ownScheduler) {}

// The caller keeps ownership of the scheduler, which has to outlive this object because the
// destructor still cancels timers on it.
SimServer::SimServer(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler) {}

SimServer::~SimServer() {
    // Both timers' callbacks capture this. The flap timers can stay pending, as their callbacks
    // hold nothing but a QPointer to the socket.
    m_scheduler.cancel(m_callTimer);
    m_scheduler.cancel(m_progressTimer);
    // The sockets' signal handlers reach into the members: cut them before anything is torn down.
    for (const auto &peer : m_peers) {
        // Deleting an open socket can emit disconnected, and that handler erases from m_peers,
        // which this loop is walking.
        peer->socket->disconnect(this);
        delete peer->socket;
    }
    m_peers.clear();
    m_http.reset();
}

// m_http is set only once the port is listening, so a failed start can be tried again while a
// successful one cannot be repeated. Everything the handlers read is in place before the event
// loop can deliver a request.
bool SimServer::start(const SimOptions &options) {
    if (m_http) {
        m_error = QStringLiteral("already started");
        return false;
    }
    m_options = options;
    m_activityTimeoutS = options.activityTimeoutS;
    // The tickets and the socket ids use separate generators from the same seed, so the number of
    // connections does not change which tickets appear.
    m_queue = DemoQueue(options.seed);
    m_socketIds = QRandomGenerator(options.seed);

    const QList<QSslCertificate> chain = QSslCertificate::fromData(options.certPem, QSsl::Pem);
    // QSslKey has to be told the algorithm, so RSA is tried first and elliptic curve second;
    // another kind of key ends in the error below.
    QSslKey key(options.keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(options.keyPem, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        m_error = QStringLiteral("the TLS certificate or key cannot be read");
        return false;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificates

    // Nothing owns this server until bind() makes it a child of m_http, which is why the failing
    // branch deletes it by hand.
    auto *tlsServer = new QSslServer;
    tlsServer->setSslConfiguration(tls);
    if (!tlsServer->listen(options.address, options.port)) {
        m_error = tlsServer->errorString();
        delete tlsServer;
        return false;
    }
    // Read back from the server, since a requested port of 0 means that the system chose one.
    m_port = tlsServer->serverPort();

    m_http = std::make_unique<QHttpServer>();
    // The upgrade to a WebSocket only happens on a path with a route whose handler writes
    // nothing; any app key is let through here so that a wrong one is refused the way the
    // broadcast protocol does it, with pusher:error and close code 4001.
    m_http->route(
        QStringLiteral("/app/<arg>"),
        [](const QString &, const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            // An upgrade request leaves the handler without a response, which lets the server go
            // on to the WebSocket; an ordinary request gets 426.
            if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
                responder.write(QJsonDocument(message(QStringLiteral("Upgrade Required"))),
                                Status::UpgradeRequired);
        });
    // The router sees decoded paths, where a token holding "%2F" would look like two segments:
    // the REST paths are matched here on the raw path instead.
    m_http->setMissingHandler(
        [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            handleRest(request, std::move(responder));
        });
    connect(m_http.get(), &QHttpServer::newWebSocketConnection, this, &SimServer::acceptSockets);
    // bind() needs a server that is already listening, and it takes over the ownership.
    m_http->bind(tlsServer);

    // The zero point for the statistics, which move on per full minute since the start.
    m_startedMs = m_scheduler.nowMs();
    if (options.callIntervalMs > 0)
        m_callTimer = m_scheduler.repeating(options.callIntervalMs, [this] { demoTick(); });
    return true;
}

quint16 SimServer::port() const {
    return m_port;
}

// First decides which resource the raw path names, then checks the method, then answers. A wrong
// token and an unknown sub-path end in the same 404, and so does a POST to such a path, because
// the method is looked at later.
void SimServer::handleRest(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    const QString rawPath = request.url().path(QUrl::FullyEncoded);
    emit requestReceived(rawPath);

    enum class Resource { None, Panel, Tickets, Stats } resource = Resource::None;
    if (rawPath.startsWith(apiPanelPrefix)) {
        // Splitting comes before decoding: "a%2Fb/tickets" gives the token "a/b" and the resource
        // "tickets", where decoding first would give three parts.
        const QStringList parts = rawPath.mid(apiPanelPrefix.size()).split(QLatin1Char('/'));
        const QString token = QUrl::fromPercentEncoding(parts.first().toUtf8());
        if (!token.isEmpty() && token == m_options.demoToken) {
            if (parts.size() == 1)
                resource = Resource::Panel;
            else if (parts.size() == 2 && parts.at(1) == QLatin1String("tickets"))
                resource = Resource::Tickets;
            else if (parts.size() == 2 && parts.at(1) == QLatin1String("stats"))
                resource = Resource::Stats;
        }
    }

    if (resource == Resource::None) {
        responder.write(QJsonDocument(message(QStringLiteral("Painel não encontrado."))),
                        Status::NotFound);
        return;
    }
    if (request.method() != QHttpServerRequest::Method::Get) {
        responder.write(QJsonDocument(message(QStringLiteral("Method Not Allowed"))),
                        Status::MethodNotAllowed);
        return;
    }
    switch (resource) {
    case Resource::Panel:
        responder.write(QJsonDocument(m_queue.panelBody()));
        break;
    case Resource::Tickets:
        // Uses up one planned failure per request. Status 200 stands for a reply that succeeds but
        // carries null instead of a ticket list; other values are sent as the HTTP status.
        if (m_ticketListFailures > 0) {
            --m_ticketListFailures;
            if (m_ticketListFailureStatus == 200)
                responder.write(QByteArrayLiteral("null"), "application/json");
            else
                responder.write(QJsonDocument(message(QStringLiteral("Not Found"))),
                                Status(m_ticketListFailureStatus));
            break;
        }
        responder.write(QJsonDocument(m_queue.ticketsBody()));
        break;
    case Resource::Stats:
        responder.write(QJsonDocument(m_queue.statsBody(m_scheduler.nowMs() - m_startedMs)));
        break;
    case Resource::None:
        break;
    }
}

void SimServer::acceptSockets() {
    // Several connections may be waiting by the time the signal is handled, so the queue is
    // emptied.
    while (m_http->hasPendingWebSocketConnections()) {
        // release() gives up the unique_ptr, and the parent set next takes over the ownership.
        QWebSocket *socket = m_http->nextPendingWebSocketConnection().release();
        socket->setParent(this);
        openPeer(socket);
    }
}

// Registers the peer, connects its signals and then plays the opening of the protocol. Closing may
// run the disconnected handler at once and destroy the Peer, so nothing below uses peer after a
// close; the socket itself survives until the event loop runs its deleteLater().
void SimServer::openPeer(QWebSocket *socket) {
    auto owned = std::make_unique<Peer>();
    Peer &peer = *owned;
    peer.socket = socket;
    // The upper bound is exclusive, so both halves have six digits, from 100000 to 999999.
    peer.socketId = QStringLiteral("%1.%2")
                        .arg(m_socketIds.bounded(100000, 1000000))
                        .arg(m_socketIds.bounded(100000, 1000000));
    m_peers.push_back(std::move(owned));

    // The handler looks the peer up by its socket instead of capturing the Peer, which may have
    // been erased in the meantime.
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &frame) {
        if (Peer *found = findPeer(socket))
            handleFrame(*found, frame);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        const auto it = std::find_if(m_peers.begin(), m_peers.end(),
                                     [socket](const auto &p) { return p->socket == socket; });
        if (it == m_peers.end())
            return;
        // The peer is gone before socketClosed is emitted, so a listener already sees the lower
        // socket count. The socket is the sender of this signal and must not be deleted directly,
        // hence deleteLater().
        m_peers.erase(it);
        socket->deleteLater();
        emit socketClosed();
    });

    const QString path = socket->requestUrl().path();
    // A path without the prefix yields an empty key. The key is checked before the plans, so a
    // connection with a wrong key does not use up a planned handshake.
    const QString key = path.startsWith(appPathPrefix) ? path.mid(appPathPrefix.size()) : QString();
    if (key != m_options.appKey) {
        const QString text = QStringLiteral("Application key %1 is not known").arg(key);
        send(peer, serverFrame(QStringLiteral("pusher:error"),
                               QJsonObject{{QStringLiteral("code"), 4001},
                                           {QStringLiteral("message"), text}},
                               {}, false));
        socket->close(QWebSocketProtocol::CloseCode(4001), text);
    } else if (!m_plans.empty()) {
        // Copied, because pop_front() destroys the element. Each plan serves one connection, in
        // the order in which the plans were added.
        const HandshakePlan plan = m_plans.front();
        m_plans.pop_front();
        switch (plan.kind) {
        case HandshakePlan::Kind::Refuse: {
            QJsonObject data{{QStringLiteral("message"), QStringLiteral("Connection refused")}};
            if (plan.code)
                data.insert(QStringLiteral("code"), *plan.code);
            send(peer, serverFrame(QStringLiteral("pusher:error"), data, {}, false));
            // The error frame may name any code, but a close frame may not: 4200 is used in both,
            // while 1006 appears in the error and the socket closes with 1000.
            const int closeCode = plan.code && isSendableCloseCode(*plan.code) ? *plan.code : 1000;
            socket->close(QWebSocketProtocol::CloseCode(closeCode),
                          QStringLiteral("Connection refused"));
            break;
        }
        case HandshakePlan::Kind::Close:
            socket->close(QWebSocketProtocol::CloseCode(plan.code.value_or(1000)), plan.text);
            break;
        // Nothing is sent and the peer stays unestablished, so its frames go unanswered and
        // broadcasts pass it by until a handshake arrives through sendRaw().
        case HandshakePlan::Kind::Hold:
            break;
        case HandshakePlan::Kind::Replace:
            // The socket is served from here on only if the replacement really is a handshake; any
            // other frame leaves it waiting as if held.
            peer.established = isHandshake(plan.text);
            send(peer, plan.text);
            break;
        }
    } else {
        peer.established = true;
        send(peer,
             serverFrame(QStringLiteral("pusher:connection_established"),
                         QJsonObject{{QStringLiteral("socket_id"), peer.socketId},
                                     {QStringLiteral("activity_timeout"), m_activityTimeoutS}}));
    }
    // Counts each accepted socket, whether it was served, refused or held.
    ++m_socketsOpened;
    if (m_flapMs > 0) {
        // The delay is fixed when the socket opens, so changing the setting later does not touch
        // it. The QPointer turns null if the socket is deleted before the timer fires.
        m_scheduler.singleShot(m_flapMs, [socket = QPointer<QWebSocket>(socket)] {
            if (socket)
                socket->abort();
        });
    }
    emit socketOpened();
}

void SimServer::handleFrame(Peer &peer, const QString &frame) {
    answer(peer, frame);
    // Recorded once acted upon, so whoever waits for a frame sees its effect too.
    m_frames.append(frame);
    emit frameReceived(frame);
}

// Frames that cannot be parsed, or that come before the handshake, get no reply, though
// handleFrame() still records them.
void SimServer::answer(Peer &peer, const QString &frame) {
    const std::optional<ClientMessage> received = parseClientFrame(frame);
    if (!received || !peer.established)
        return;

    // Handled ahead of the channel check, because a ping names no channel. In silent mode it is
    // dropped here without a pong.
    if (received->event == QLatin1String("pusher:ping")) {
        if (!m_silent)
            send(peer, serverFrame(QStringLiteral("pusher:pong"), QJsonObject{}));
        return;
    }
    // The channel is taken from inside the data, not from the frame's own channel member. Data
    // that is no object gives an empty name, which ends the handling.
    const QString channel = received->data.toObject().value(QLatin1String("channel")).toString();
    if (channel.isEmpty())
        return;
    if (received->event == QLatin1String("pusher:subscribe")) {
        if (isAuthorizedChannel(channel)) {
            // Only public channels are served: there is no signing secret to check auth against.
            send(peer,
                 serverFrame(QStringLiteral("pusher:subscription_error"),
                             QJsonObject{{QStringLiteral("type"), QStringLiteral("AuthError")},
                                         {QStringLiteral("error"),
                                          QStringLiteral("Private channels are not served")},
                                         {QStringLiteral("status"), 401}},
                             channel));
            return;
        }
        // A repeated subscription is confirmed again but stored once.
        if (!peer.channels.contains(channel))
            peer.channels.append(channel);
        send(peer, serverFrame(QStringLiteral("pusher_internal:subscription_succeeded"),
                               QJsonObject{}, channel));
    } else if (received->event == QLatin1String("pusher:unsubscribe")) {
        // Unsubscribing gets no reply, and an unknown channel changes nothing.
        peer.channels.removeAll(channel);
    }
}

void SimServer::send(Peer &peer, const QString &frame) {
    peer.socket->sendTextMessage(frame);
}

void SimServer::broadcast(const QString &channel, const QString &frame) {
    for (const auto &peer : m_peers) {
        // Both conditions matter: sockets still waiting for a handshake are skipped, and so are
        // served ones that have not subscribed to this channel.
        if (peer->established && peer->channels.contains(channel))
            send(*peer, frame);
    }
}

void SimServer::broadcastStatus(const QString &channel, const QJsonObject &ticket,
                                bool dataAsText) {
    broadcast(channel,
              serverFrame(QStringLiteral("TicketStatusUpdated"),
                          QJsonObject{{QStringLiteral("ticket"), ticket}}, channel, dataAsText));
}

void SimServer::sendCall(const QString &channel, const QJsonObject &ticket, bool dataAsText) {
    // The queue is updated before the frame goes out, so a client that reloads the list on
    // receiving it finds the ticket there. Calls on other channels leave the queue alone.
    if (channel == m_queue.channel())
        m_queue.recordCall(ticket);
    broadcast(channel,
              serverFrame(QStringLiteral("TicketCalled"),
                          QJsonObject{{QStringLiteral("ticket"), ticket}}, channel, dataAsText));
}

void SimServer::sendStatusUpdate(const QString &channel, const QString &label,
                                 const QString &status, bool dataAsText) {
    std::optional<QJsonObject> ticket;
    if (channel == m_queue.channel())
        ticket = m_queue.recordStatus(label, status);
    // Another channel or an unlisted label has no full ticket to send, so the frame carries just
    // the label and the status.
    if (!ticket)
        ticket = QJsonObject{{QStringLiteral("label"), label}, {QStringLiteral("status"), status}};
    broadcastStatus(channel, *ticket, dataAsText);
}

QJsonObject SimServer::callNext() {
    const QJsonObject ticket = m_queue.nextTicket();
    sendCall(m_queue.channel(), ticket);
    return ticket;
}

// Runs once per call interval. With 8000 ms the new call goes out now and the earlier tickets
// change state 4000 ms later.
void SimServer::demoTick() {
    callNext();
    // Earlier tickets move on halfway to the next call, as a real queue would spread them.
    m_scheduler.cancel(m_progressTimer);
    // The lower bound of 1 covers an interval of 1 ms, whose half would be 0.
    m_progressTimer = m_scheduler.singleShot(std::max(1, m_options.callIntervalMs / 2), [this] {
        // Forgets the id of a timer that has fired, so that the next tick does not cancel with a
        // stale one.
        m_progressTimer = 0;
        for (const DemoQueue::StatusChange &change : m_queue.progress()) {
            // progress() has already applied the change; recording the same status again is a way
            // to get the complete ticket for the broadcast.
            if (const auto ticket = m_queue.recordStatus(change.label, change.status))
                broadcastStatus(m_queue.channel(), *ticket, true);
        }
    });
}

void SimServer::sendRaw(const QString &frame) {
    const bool handshake = isHandshake(frame);
    for (const auto &peer : m_peers) {
        // A raw handshake establishes the waiting sockets, and any other frame leaves the flag as
        // it was, so a served socket does not lose its state.
        peer->established = peer->established || handshake;
        send(*peer, frame);
    }
}

void SimServer::closeAll(int code, const QString &reason) {
    // Closing may end a socket at once, which removes it from m_peers: walk a copy.
    QList<QPointer<QWebSocket>> sockets;
    for (const auto &peer : m_peers)
        sockets.append(peer->socket);
    for (const QPointer<QWebSocket> &socket : sockets) {
        if (socket)
            socket->close(QWebSocketProtocol::CloseCode(code), reason);
    }
}

void SimServer::dropAll() {
    // Walks a copy for the same reason as closeAll(): aborting a socket can remove its peer from
    // m_peers.
    QList<QPointer<QWebSocket>> sockets;
    for (const auto &peer : m_peers)
        sockets.append(peer->socket);
    for (const QPointer<QWebSocket> &socket : sockets) {
        if (socket)
            socket->abort();
    }
}

void SimServer::failNextTicketLists(int count, int status) {
    // Replaces whatever count was left rather than adding to it, so a count of 0 ends the
    // failures.
    m_ticketListFailures = std::max(0, count);
    m_ticketListFailureStatus = status;
}

void SimServer::setFlapping(int dropAfterMs) {
    // Zero or less means off, which is what openPeer() tests for.
    m_flapMs = std::max(0, dropAfterMs);
}

void SimServer::setSilent(bool silent) {
    m_silent = silent;
}

// Plans are appended, so successive calls to this and the three methods below queue up: one
// refusal followed by one hold affects the next two connections in that order. A count of 0 or
// less adds nothing.
void SimServer::refuseNextHandshakes(int count, std::optional<int> code) {
    for (int i = 0; i < count; ++i)
        m_plans.push_back({HandshakePlan::Kind::Refuse, code, {}});
}

// The code is used as given, without the replacement by 1000 that a refusal makes for codes that
// cannot be sent.
void SimServer::closeNextHandshakes(int count, int code, const QString &reason) {
    for (int i = 0; i < count; ++i)
        m_plans.push_back({HandshakePlan::Kind::Close, code, reason});
}

void SimServer::holdNextHandshakes(int count) {
    for (int i = 0; i < count; ++i)
        m_plans.push_back({HandshakePlan::Kind::Hold, std::nullopt, {}});
}

// The text is sent as it stands, so it can be a handshake with unusual values or no valid frame at
// all.
void SimServer::replaceNextHandshakes(int count, const QString &frame) {
    for (int i = 0; i < count; ++i)
        m_plans.push_back({HandshakePlan::Kind::Replace, std::nullopt, frame});
}

void SimServer::setActivityTimeout(int seconds) {
    // Read when a handshake is sent, so sockets that are already open keep the value they were
    // told.
    m_activityTimeoutS = seconds;
}

QStringList SimServer::receivedFrames() const {
    return m_frames;
}

void SimServer::clearReceivedFrames() {
    m_frames.clear();
}

int SimServer::socketCount() const {
    return int(m_peers.size());
}

// Merges the peers' lists without duplicates, in the order in which the channels are first met.
QStringList SimServer::subscribedChannels() const {
    QStringList channels;
    for (const auto &peer : m_peers) {
        for (const QString &channel : peer->channels) {
            if (!channels.contains(channel))
                channels.append(channel);
        }
    }
    return channels;
}

// Returns nullptr once the peer has been removed. The pointer is valid until the socket
// disconnects, so it is looked up for each frame and not kept.
SimServer::Peer *SimServer::findPeer(const QWebSocket *socket) {
    for (const auto &peer : m_peers) {
        if (peer->socket == socket)
            return peer.get();
    }
    return nullptr;
}

} // namespace zentrova::sim
