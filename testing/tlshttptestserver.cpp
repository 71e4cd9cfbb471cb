/*
 * Serves one HTTP request per connection on the loopback address and records what the client sent.
 * listen() must succeed before port() and origin() are useful; from then on accept() wires up each
 * socket, onReadyRead() gathers and parses the head, and answer() either writes the handler's
 * response or parks the socket until releaseHeld(). The bytes gathered so far travel with the
 * socket as a dynamic property, so connections never mix. Everything is driven by the event loop
 * of the object's thread.
 */
#include "tlshttptestserver.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace zentrova::test {

namespace {

constexpr qsizetype maxHeadBytes = 64 * 1024;
const char *const bufferProperty = "zentrovaTestHead";

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// Repeated headers give one entry each, in the order sent; an absent name gives an empty list.
QList<QByteArray> TlsHttpTestServer::Request::values(const QByteArray &name) const {
    QList<QByteArray> out;
    for (const auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            out.append(v);
    }
    return out;
}

TlsHttpTestServer::TlsHttpTestServer(Security security, QObject *parent)
    : QObject(parent)
    , m_security(security)
    , m_certPath(QStringLiteral(ZENTROVA_TEST_CERT))
    , m_keyPath(QStringLiteral(ZENTROVA_TEST_KEY)) {}

TlsHttpTestServer::~TlsHttpTestServer() = default;

void TlsHttpTestServer::setCertificateFiles(const QString &certPath, const QString &keyPath) {
    m_certPath = certPath;
    m_keyPath = keyPath;
}

bool TlsHttpTestServer::listen() {
    if (m_security == Security::Tls) {
        QFile certFile(m_certPath);
        QFile keyFile(m_keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        const QSslCertificate cert(certFile.readAll(), QSsl::Pem);
        const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (cert.isNull() || key.isNull())
            return false;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(cert);
        config.setPrivateKey(key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
        auto *server = new QSslServer(this);
        server->setSslConfiguration(config);
        // A failed handshake never yields a pending connection, so this counter is the only trace
        // it leaves here.
        connect(server, &QSslServer::errorOccurred, this, [this] { ++m_handshakeFailures; });
        connect(server, &QSslServer::peerVerifyError, this, [this] { ++m_handshakeFailures; });
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TlsHttpTestServer::accept);
    // Port 0 lets the system pick a free port, which port() then reports.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TlsHttpTestServer::port() const {
    return m_server ? m_server->serverPort() : 0;
}

QByteArray TlsHttpTestServer::origin() const {
    const QByteArray scheme = m_security == Security::Tls ? "https" : "http";
    return scheme + "://127.0.0.1:" + QByteArray::number(port());
}

void TlsHttpTestServer::setResponse(const Response &response) {
    m_handler = [response](const Request &) { return response; };
}

void TlsHttpTestServer::accept() {
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            socket->deleteLater();
            emit connectionClosed();
        });
        // Bytes that arrived before readyRead was connected would raise no signal for this
        // handler, so they are read here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void TlsHttpTestServer::onReadyRead(QTcpSocket *socket) {
    QByteArray head = socket->property(bufferProperty).toByteArray();
    // A stored head ending in the blank line marks this connection's request as already taken.
    if (head.endsWith("\r\n\r\n"))
        return; // one request per connection; anything after the head is ignored
    head += socket->readAll();
    // The search covers the joined bytes, so a blank line split across two reads is still found.
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > maxHeadBytes)
            socket->abort();
        else
            socket->setProperty(bufferProperty, head);
        return;
    }
    // For "GET /x HTTP/1.1", "Host: a" and the blank line, end is 24 and 28 bytes are kept.
    // left(24) then splits into the request line, still with its CR, and "Host: a" without one,
    // which is why each CR is removed only if present.
    head.truncate(end + 4);
    socket->setProperty(bufferProperty, head);

    Request request;
    const QList<QByteArray> lines = head.left(end).split('\n');
    request.requestLine = lines.value(0);
    if (request.requestLine.endsWith('\r'))
        request.requestLine.chop(1);
    const QList<QByteArray> parts = request.requestLine.split(' ');
    // value() gives an empty array for a missing part, so a malformed request line is still
    // recorded.
    request.method = parts.value(0);
    request.target = parts.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or with nothing before it, are left out of the headers.
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // Recorded and announced before the handler is looked up, so a directly connected slot finds
    // the request in requests() and can still set the response to it.
    m_requests.append(request);
    emit requestReceived();
    answer(socket, request);
}

void TlsHttpTestServer::answer(QTcpSocket *socket, const Request &request) {
    // Without a handler the answer is a 200 with an empty body.
    const Response response = m_handler ? m_handler(request) : Response{};
    if (response.hold)
        m_held.append(socket);
    else
        write(socket, response);
}

void TlsHttpTestServer::releaseHeld(const Response &response) {
    // The list is emptied first, so each held socket is released once. Clients that have left show
    // up as null pointers or unconnected sockets and are skipped.
    const QList<QPointer<QTcpSocket>> held = std::exchange(m_held, {});
    for (const QPointer<QTcpSocket> &socket : held) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            write(socket, response);
    }
}

void TlsHttpTestServer::write(QTcpSocket *socket, const Response &response) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    // The length comes from the body, and the scripted headers are added after these two rather
    // than replacing them.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);
    socket->disconnectFromHost(); // after the buffered answer is written
}

} // namespace zentrova::test
