#pragma once

#include "tools/sim/demoqueue.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QWebSocket;

namespace zentrova {
class Scheduler;
}

namespace zentrova::sim {

// The one token the simulator knows, as the demo and the README give it.
inline const QString kDemoToken = QStringLiteral("demo-painel-42");

struct SimOptions {
    QString demoToken = kDemoToken; // any other token gets 404
    QString appKey; // the Pusher app key accepted at /app/{key}; others are refused (close 4001)
    QByteArray certPem, keyPem; // TLS certificate and key (PEM)
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;           // 0 = any free port
    int callIntervalMs = 0;     // automatic TicketCalled every N ms (0 = none; the demo uses ~8000)
    int activityTimeoutS = 120; // sent in pusher:connection_established
    quint32 seed = 1;           // the demo queue's names and numbers follow from it
};

// The queue service as the panel sees it, on one TLS port: the REST interface below /api and the
// broadcast server (Pusher protocol 7) at /app/{key}. Everything runs on the thread that owns it.
class SimServer : public QObject {
    Q_OBJECT
public:
    explicit SimServer(QObject *parent = nullptr);
    // Timers (automatic calls) and the clock of the statistics come from this scheduler.
    explicit SimServer(Scheduler &scheduler, QObject *parent = nullptr);
    ~SimServer() override;

    bool start(const SimOptions &options); // REST and WebSocket on ONE TLS port
    quint16 port() const;
    QString errorString() const { return m_error; }

    // Broadcast control, for every open socket that got its handshake (calls and status updates
    // only reach the sockets subscribed to the channel).
    void sendCall(const QString &channel, const QJsonObject &ticket, bool dataAsText = true);
    void sendStatusUpdate(const QString &channel, const QString &label, const QString &status,
                          bool dataAsText = true);
    void sendRaw(const QString &frame);                  // any text frame to every socket
    void closeAll(int code, const QString &reason = {}); // close frames with that code
    void dropAll();                                      // abort the TCP streams, no close frame
    void setSilent(bool silent);                         // stop answering pusher:ping
    // A balancer that accepts every socket and drops it (no close frame) this long after the
    // handshake; 0 ends it. Sockets already open are left alone.
    void setFlapping(int dropAfterMs);
    // Every socket opened so far, refused or not.
    quint64 socketsOpened() const { return m_socketsOpened; }
    // pusher:error (no code member when nullopt) in place of the handshake, then a close frame
    // with that code (1000 when there is none or it cannot travel in a close frame).
    void refuseNextHandshakes(int count, std::optional<int> code);
    // Closes the next sockets with this code before any message.
    void closeNextHandshakes(int count, int code, const QString &reason = {});
    // Sends nothing at all on the next sockets: a server that accepts and stays mute.
    void holdNextHandshakes(int count);
    // Sends this frame in place of pusher:connection_established on the next sockets.
    void replaceNextHandshakes(int count, const QString &frame);
    void setActivityTimeout(int seconds);

    QStringList
    receivedFrames() const; // every text frame received from clients, in order, verbatim
    void clearReceivedFrames();
    int socketCount() const;
    QStringList subscribedChannels() const; // over all sockets, each name once

    // The next ticket-list requests fail as during a deploy: with this status, or, for 200, with
    // a null body.
    void failNextTicketLists(int count, int status);

    // The simulated queue: the next generated call and the records the REST interface serves.
    DemoQueue &queue() { return m_queue; }
    QString demoChannel() const { return m_queue.channel(); }
    // Makes and broadcasts the next generated call on the unit's channel; returns its ticket.
    QJsonObject callNext();

signals:
    void frameReceived(const QString &frame);
    void socketOpened();
    void socketClosed();
    void
    requestReceived(const QString &rawPath); // every REST request, raw (still percent-encoded) path

private:
    struct Peer;
    struct HandshakePlan {
        enum class Kind { Refuse, Close, Hold, Replace } kind;
        std::optional<int> code;
        QString text; // close reason or replacement frame
    };

    void handleRest(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void acceptSockets();
    void openPeer(QWebSocket *socket);
    void handleFrame(Peer &peer, const QString &frame);
    void answer(Peer &peer, const QString &frame);
    void send(Peer &peer, const QString &frame);
    void broadcast(const QString &channel, const QString &frame);
    void broadcastStatus(const QString &channel, const QJsonObject &ticket, bool dataAsText);
    void demoTick();
    Peer *findPeer(const QWebSocket *socket);

    std::unique_ptr<Scheduler> m_ownScheduler;
    Scheduler &m_scheduler;
    std::unique_ptr<QHttpServer> m_http;
    SimOptions m_options;
    DemoQueue m_queue;
    qint64 m_startedMs = 0;
    quint64 m_callTimer = 0;
    quint64 m_progressTimer = 0;
    std::vector<std::unique_ptr<Peer>> m_peers;
    std::deque<HandshakePlan> m_plans;
    QStringList m_frames;
    QString m_error;
    bool m_silent = false;
    int m_flapMs = 0;
    int m_ticketListFailures = 0;
    int m_ticketListFailureStatus = 404;
    quint64 m_socketsOpened = 0;
    int m_activityTimeoutS = 120;
    quint16 m_port = 0;
    QRandomGenerator m_socketIds;
};

} // namespace zentrova::sim
