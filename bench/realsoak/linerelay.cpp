#include "bench/realsoak/linerelay.h"

#include <QTcpSocket>

#include <algorithm>

namespace zentrova::bench {

LineRelay::LineRelay(QObject *parent)
    : QObject(parent) {
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &LineRelay::accept);
}

LineRelay::~LineRelay() {
    for (const auto &pair : m_pairs) {
        for (QTcpSocket *socket : {pair->client, pair->server}) {
            socket->disconnect(this);
            socket->abort();
            delete socket;
        }
    }
}

bool LineRelay::start(quint16 serverPort) {
    m_serverPort = serverPort;
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void LineRelay::accept() {
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(nullptr);
        auto pair = std::make_unique<Pair>();
        Pair *p = pair.get();
        p->client = client;
        p->server = new QTcpSocket;
        p->acceptedMs = m_clock.elapsed();
        m_pairs.push_back(std::move(pair));
        // Bytes from the client wait in its socket until the server side is connected.
        connect(p->server, &QTcpSocket::connected, this, [this, p] { relay(*p, true); });
        connect(client, &QTcpSocket::readyRead, this, [this, p] { relay(*p, true); });
        connect(p->server, &QTcpSocket::readyRead, this, [this, p] { relay(*p, false); });
        connect(client, &QTcpSocket::disconnected, this, [this, p] { end(*p); });
        connect(p->server, &QTcpSocket::disconnected, this, [this, p] { end(*p); });
        connect(client, &QTcpSocket::errorOccurred, this, [this, p] { end(*p); });
        connect(p->server, &QTcpSocket::errorOccurred, this, [this, p] { end(*p); });
        p->server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }
}

void LineRelay::relay(Pair &pair, bool fromClient) {
    if (pair.ended)
        return;
    QTcpSocket *from = fromClient ? pair.client : pair.server;
    QTcpSocket *to = fromClient ? pair.server : pair.client;
    if (pair.frozen) {
        // Lost on the way: read, so that neither side sees its writes back up.
        from->readAll();
        return;
    }
    if (to->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray bytes = from->readAll();
    if (bytes.isEmpty())
        return;
    to->write(bytes);
    if (!fromClient)
        m_lastServerBytesMs = m_clock.elapsed();
}

void LineRelay::end(Pair &pair) {
    if (pair.ended)
        return;
    if (pair.frozen) {
        m_lastFrozenLifetimeMs = m_clock.elapsed() - pair.acceptedMs;
    } else {
        // What one side sent last still reaches the other before it is closed.
        relay(pair, true);
        relay(pair, false);
    }
    pair.ended = true;
    for (QTcpSocket *socket : {pair.client, pair.server}) {
        socket->disconnect(this);
        if (pair.frozen)
            socket->abort();
        else
            socket->disconnectFromHost();
        socket->deleteLater();
    }
    purge();
}

void LineRelay::freeze() {
    for (const auto &pair : m_pairs)
        pair->frozen = true;
}

int LineRelay::frozenOpen() const {
    return int(std::count_if(m_pairs.begin(), m_pairs.end(),
                             [](const auto &pair) { return pair->frozen && !pair->ended; }));
}

void LineRelay::purge() {
    m_pairs.erase(std::remove_if(m_pairs.begin(), m_pairs.end(),
                                 [](const auto &pair) { return pair->ended; }),
                  m_pairs.end());
}

} // namespace zentrova::bench
