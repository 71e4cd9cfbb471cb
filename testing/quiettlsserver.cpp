/*
 * Runs a WebSocket server over TLS on loopback that greets clients in the Pusher protocol, then
 * either keeps answering or falls silent, as the connection's plan says. Incoming bytes gather in
 * the peer's buffer; upgrade() waits there for the whole HTTP request, and readFrames() then cuts
 * frames from what follows. Text frames and their times are kept on the peer, and changed() is
 * emitted after the handshake, each text frame and the disconnection.
 */
#include "testing/quiettlsserver.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QtEndian>

namespace zentrova::test {

QuietTlsServer::QuietTlsServer()
    : m_server(std::make_unique<QSslServer>()) {
    m_clock.start();
}

// Disconnects the signals before aborting, since abort() could otherwise run the disconnected
// handler and emit changed() during destruction. The sockets have no parent, so they are deleted
// here.
QuietTlsServer::~QuietTlsServer() {
    for (const auto &peer : m_peers) {
        peer->socket->disconnect(this);
        peer->socket->abort();
        delete peer->socket;
    }
}

bool QuietTlsServer::listen(const QByteArray &certPem, const QByteArray &keyPem) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certPem));
    tls.setPrivateKey(QSslKey(keyPem, QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificates
    m_server->setSslConfiguration(tls);
    connect(m_server.get(), &QSslServer::pendingConnectionAvailable, this, &QuietTlsServer::accept);
    // Port 0 lets the system pick a free port, which port() reports afterwards.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 QuietTlsServer::port() const {
    return m_server->serverPort();
}

void QuietTlsServer::accept() {
    while (m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        // Takes the socket away from the server's ownership; from here the destructor deletes it.
        socket->setParent(nullptr);
        auto owned = std::make_unique<Peer>();
        Peer *peer = owned.get();
        peer->socket = socket;
        // Plans are used up in connection order; once the queue is empty, a connection keeps the
        // default plan.
        if (!m_plans.empty()) {
            peer->plan = m_plans.front();
            m_plans.pop_front();
        }
        m_peers.push_back(std::move(owned));
        // The handlers hold a raw Peer pointer. It stays valid when m_peers grows, because the
        // list moves the unique_ptr and not the Peer.
        connect(socket, &QSslSocket::readyRead, this, [this, peer] { onReadyRead(*peer); });
        connect(socket, &QSslSocket::disconnected, this, [this, peer] {
            peer->ended = true;
            peer->endedAtMs = nowMs();
            emit changed();
        });
        // Bytes that arrived before readyRead was connected would raise no new signal, so they are
        // read now.
        onReadyRead(*peer);
    }
}

void QuietTlsServer::onReadyRead(Peer &peer) {
    if (peer.upgraded && peer.plan.quiet)
        return; // gone quiet: whatever the client sends stays unread
    peer.buffer += peer.socket->readAll();
    if (!peer.upgraded)
        upgrade(peer);
    if (peer.upgraded && !peer.plan.quiet)
        readFrames(peer);
}

void QuietTlsServer::upgrade(Peer &peer) {
    const qsizetype end = peer.buffer.indexOf("\r\n\r\n");
    // The request may come in pieces; the buffer is kept until the blank line arrives.
    if (end < 0)
        return;
    QByteArray key;
    for (const QByteArray &line : peer.buffer.left(end).split('\n')) {
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(int(sizeof("sec-websocket-key:")) - 1).trimmed();
    }
    // Bytes after the blank line stay in the buffer as the start of the first frame.
    peer.buffer.remove(0, end + 4);
    const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                       QCryptographicHash::Sha1)
                                  .toBase64();
    peer.socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                       "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                       accept + "\r\n\r\n");
    peer.upgraded = true;
    // The data field is itself JSON text, hence the escaped quotes. With one peer and a timeout of
    // 30 it reads {"socket_id":"1.1","activity_timeout":30} once decoded.
    const QByteArray handshake =
        QStringLiteral(R"({"event":"pusher:connection_established","data":"{\"socket_id\":)"
                       R"(\"1.%1\",\"activity_timeout\":%2}"})")
            .arg(m_peers.size())
            .arg(peer.plan.activityTimeoutS)
            .toUtf8();
    // Sent to quiet peers as well: they fall silent only after this greeting.
    sendFrame(peer, 0x1, handshake);
    peer.handshakeAtMs = nowMs();
    emit changed();
}

// Takes whole frames off the buffer until what is left is incomplete; nothing is removed before a
// frame is complete, so the next read resumes at its first byte.
void QuietTlsServer::readFrames(Peer &peer) {
    for (;;) {
        const QByteArray &b = peer.buffer;
        if (b.size() < 2)
            return;
        const int opcode = quint8(b.at(0)) & 0x0f;
        const bool masked = quint8(b.at(1)) & 0x80;
        qint64 length = quint8(b.at(1)) & 0x7f;
        int offset = 2;
        if (length == 126) {
            if (b.size() < 4)
                return;
            length = qFromBigEndian<quint16>(b.constData() + 2);
            offset = 4;
        } else if (length == 127) {
            if (b.size() < 10)
                return;
            length = qint64(qFromBigEndian<quint64>(b.constData() + 2));
            offset = 10;
        }
        // The four mask bytes sit between the length and the payload. A masked 5-byte text has
        // 0x85 as its second byte, so maskAt is 2, offset becomes 6 and the frame takes 11 bytes.
        const int maskAt = offset;
        if (masked)
            offset += 4;
        if (b.size() < offset + length)
            return;
        QByteArray payload = b.mid(offset, length);
        if (masked) {
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload.at(i) ^ b.at(maskAt + int(i % 4)));
        }
        peer.buffer.remove(0, offset + length);

        if (opcode == 0x1) {
            const QString text = QString::fromUtf8(payload);
            // frames and frameTimesMs grow together, so one index serves both.
            peer.frames.append(text);
            peer.frameTimesMs.append(nowMs());
            if (text.contains(QLatin1String("\"pusher:ping\"")))
                sendFrame(peer, 0x1, R"({"event":"pusher:pong","data":"{}"})");
            emit changed();
        } else if (opcode == 0x8) {
            // Echoes just the two-byte close code without the reason, then ends the line; frames
            // still in the buffer are not read.
            sendFrame(peer, 0x8, payload.left(2));
            peer.socket->disconnectFromHost();
            return;
        } else if (opcode == 0x9) {
            sendFrame(peer, 0xA, payload);
        }
    }
}

void QuietTlsServer::sendFrame(Peer &peer, int opcode, const QByteArray &payload) {
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    if (payload.size() < 126) {
        frame.append(char(payload.size()));
    } else {
        frame.append(char(126));
        QByteArray length(2, Qt::Uninitialized);
        qToBigEndian<quint16>(quint16(payload.size()), length.data());
        frame += length;
    }
    frame += payload;
    peer.socket->write(frame);
}

} // namespace zentrova::test
