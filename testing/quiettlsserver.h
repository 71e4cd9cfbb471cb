#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class QSslServer;
class QSslSocket;

namespace zentrova::test {

// A local TLS WebSocket server that speaks just enough of the broadcast protocol for tests of a
// line that goes dead. It upgrades each socket and sends the handshake; then it either serves
// the socket (records the client's text frames, answers pusher:ping and close frames) or goes
// quiet for good: the TCP stream stays open and nothing more is read or written.
class QuietTlsServer : public QObject {
    Q_OBJECT
public:
    struct Plan {
        int activityTimeoutS = 120;
        bool quiet = false;
    };
    struct Peer {
        QSslSocket *socket = nullptr;
        Plan plan;
        QByteArray buffer;
        bool upgraded = false;
        bool ended = false; // the TCP stream closed
        qint64 handshakeAtMs = -1;
        qint64 endedAtMs = -1;
        QStringList frames;         // text frames from the client, in order
        QList<qint64> frameTimesMs; // when each arrived
    };

    QuietTlsServer();
    ~QuietTlsServer() override;

    bool listen(const QByteArray &certPem, const QByteArray &keyPem);
    quint16 port() const;
    // Plans for the next sockets, in order; a socket beyond them is served with 120 s.
    void planNext(Plan plan) { m_plans.push_back(plan); }

    int peerCount() const { return int(m_peers.size()); }
    const Peer &peer(int index) const { return *m_peers.at(std::size_t(index)); }
    // Milliseconds since the server started listening.
    qint64 nowMs() const { return m_clock.elapsed(); }

signals:
    void changed();

private:
    void accept();
    void onReadyRead(Peer &peer);
    void upgrade(Peer &peer);
    void readFrames(Peer &peer);
    void sendFrame(Peer &peer, int opcode, const QByteArray &payload);

    std::unique_ptr<QSslServer> m_server;
    std::deque<Plan> m_plans;
    std::vector<std::unique_ptr<Peer>> m_peers;
    QElapsedTimer m_clock;
};

} // namespace zentrova::test
