#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <memory>
#include <vector>

class QTcpSocket;

namespace zentrova::bench {

// A TCP relay on loopback in front of a server: each connection it accepts is forwarded byte for
// byte to the server's port. freeze() turns the connections open now into a dead line, as a
// router that lost its route would: both streams stay open and nothing crosses any more, while
// new connections are relayed as before. A frozen connection ends only when one side drops it;
// the other side is then dropped too.
class LineRelay : public QObject {
    Q_OBJECT
public:
    explicit LineRelay(QObject *parent = nullptr);
    ~LineRelay() override;

    bool start(quint16 serverPort);
    quint16 port() const { return m_server.serverPort(); }

    void freeze();
    // Connections frozen and not yet dropped.
    int frozenOpen() const;
    // Of the last frozen connection to end: from its acceptance to its end, in ms (-1: none yet).
    qint64 lastFrozenLifetimeMs() const { return m_lastFrozenLifetimeMs; }
    // When the server last sent bytes to the client on a connection that is not frozen, on
    // the relay's own clock (ms since it started; -1: never).
    qint64 lastServerBytesMs() const { return m_lastServerBytesMs; }
    qint64 nowMs() const { return m_clock.elapsed(); }
    int connections() const { return int(m_pairs.size()); }

private:
    struct Pair {
        QTcpSocket *client = nullptr;
        QTcpSocket *server = nullptr;
        qint64 acceptedMs = 0;
        bool frozen = false;
        bool ended = false;
    };
    void accept();
    void relay(Pair &pair, bool fromClient);
    void end(Pair &pair);
    void purge();

    QTcpServer m_server;
    quint16 m_serverPort = 0;
    QElapsedTimer m_clock;
    std::vector<std::unique_ptr<Pair>> m_pairs;
    qint64 m_lastFrozenLifetimeMs = -1;
    qint64 m_lastServerBytesMs = -1;
};

} // namespace zentrova::bench
