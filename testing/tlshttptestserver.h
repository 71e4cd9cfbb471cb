#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <functional>

class QTcpServer;

namespace zentrova::test {

// A raw HTTP/1.1 server on 127.0.0.1, port 0, over TLS with the test run's localhost certificate
// (or plain, to stand for an insecure redirect target). It records every request head exactly as
// it came over the wire and answers with a scripted response, then closes the connection.
class TlsHttpTestServer final : public QObject {
    Q_OBJECT
public:
    enum class Security { Tls, Plain };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray requestLine; // e.g. "GET /api/panel/x HTTP/1.1"
        QByteArray method;
        QByteArray target; // raw, never decoded
        Headers headers;   // names and values as sent, in order

        QList<QByteArray> values(const QByteArray &name) const; // case-insensitive name
        bool has(const QByteArray &name) const { return !values(name).isEmpty(); }
    };

    struct Response {
        int status = 200;
        Headers headers;
        QByteArray body;
        bool hold = false; // record the request, answer nothing, keep the connection open
    };
    using Handler = std::function<Response(const Request &)>;

    explicit TlsHttpTestServer(Security security = Security::Tls, QObject *parent = nullptr);
    ~TlsHttpTestServer() override;

    // The certificate and key (PEM files) a TLS server shows; the test run's localhost pair unless
    // set before listen().
    void setCertificateFiles(const QString &certPath, const QString &keyPath);

    // Loads the certificate (for TLS) and listens; false when either fails.
    bool listen();
    quint16 port() const;
    // "https://127.0.0.1:<port>" (or http for a plain server), without a trailing "/".
    QByteArray origin() const;

    void setResponse(const Response &response);
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // Answers every held request now with the given response.
    void releaseHeld(const Response &response);

    const QList<Request> &requests() const { return m_requests; }
    int handshakeFailures() const { return m_handshakeFailures; }

signals:
    void requestReceived();
    void connectionClosed();

private:
    void accept();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void write(QTcpSocket *socket, const Response &response);

    Security m_security;
    QString m_certPath;
    QString m_keyPath;
    QTcpServer *m_server = nullptr;
    Handler m_handler;
    QList<Request> m_requests;
    int m_handshakeFailures = 0;
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace zentrova::test
