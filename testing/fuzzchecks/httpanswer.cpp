#include "testing/fuzzchecks/fuzzcheck.h"

#include "common/qtscheduler.h"
#include "common/tlsconfig.h"
#include "core/qthttptransport.h"
#include "testing/realio.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace zentrova::fuzz {

using test::readFile;

namespace {

// Loopback peers: a plain and a TLS server on 127.0.0.1. Every connection, to either, reads one
// request head and is answered with the next raw answer of the input, then closed; once the
// answers run out a connection is closed unanswered.
class Peers : public QObject {
public:
    Peers() {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(readFile(ZENTROVA_TEST_CERT)));
        tls.setPrivateKey(QSslKey(readFile(ZENTROVA_TEST_KEY), QSsl::Rsa));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_tls.setSslConfiguration(tls);
        check(m_plain.listen(QHostAddress::LocalHost, 0) &&
                  m_tls.listen(QHostAddress::LocalHost, 0),
              "the loopback peers listen");
        connect(&m_plain, &QTcpServer::pendingConnectionAvailable, this,
                [this] { accept(m_plain, 'P'); });
        connect(&m_tls, &QTcpServer::pendingConnectionAvailable, this,
                [this] { accept(m_tls, 'T'); });
    }

    quint16 plainPort() const { return m_plain.serverPort(); }
    quint16 tlsPort() const { return m_tls.serverPort(); }

    void reset(QList<QByteArray> answers) {
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
            if (socket) {
                socket->abort();
                delete socket.data();
            }
        }
        m_sockets.clear();
        m_answers = std::move(answers);
        order.clear();
    }

    QByteArray order; // 'P' or 'T' per connection, in the order they came

private:
    void accept(QTcpServer &server, char kind) {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            order += kind;
            m_sockets.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            if (socket->bytesAvailable() > 0)
                onReadyRead(socket);
        }
    }
    void onReadyRead(QTcpSocket *socket) {
        QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        socket->setProperty("head", head);
        if (socket->property("answered").toBool() || !head.contains("\r\n\r\n"))
            return;
        socket->setProperty("answered", true);
        if (!m_answers.isEmpty())
            socket->write(m_answers.takeFirst());
        socket->disconnectFromHost();
    }

    QTcpServer m_plain;
    QSslServer m_tls;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<QByteArray> m_answers;
};

QCoreApplication &application() {
    static int argc = 1;
    static char name[] = "fuzz_httpanswer";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Expands the placeholders of an answer: {http} and {https} are the peers' origins (for
// redirects) and {fill:N} is N KiB of body, so the size limit is in reach of a small input.
QByteArray expand(QByteArray answer, const Peers &peers, qint64 &budget) {
    answer.replace("{http}", "http://127.0.0.1:" + QByteArray::number(peers.plainPort()));
    answer.replace("{https}", "https://localhost:" + QByteArray::number(peers.tlsPort()));
    qsizetype at = 0;
    while ((at = answer.indexOf("{fill:", at)) >= 0) {
        const qsizetype end = answer.indexOf('}', at);
        if (end < 0)
            break;
        const qint64 kib = qBound<qint64>(0, answer.mid(at + 6, end - at - 6).toLongLong(), budget);
        budget -= kib;
        const QByteArray fill(qsizetype(kib * 1024), 'a');
        answer.replace(at, end - at + 1, fill);
        at += fill.size();
    }
    return answer;
}

} // namespace

// The input is the raw answers of the service, separated by NUL bytes; its first byte picks
// whether the first request goes over TLS. The real Qt transport fetches one address and must
// end it exactly once: with the final status and a body within the limit, or without an answer
// (and then nothing else). A redirect never takes it from https to http.
void httpAnswer(const std::uint8_t *data, std::size_t size) {
    QCoreApplication &app = application();
    (void)app;
    static Peers peers;
    static const QSslConfiguration tls = tlsConfiguration(readFile(ZENTROVA_TEST_CA));

    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool overTls = !input.isEmpty() && (quint8(input.at(0)) & 1);
    input.remove(0, 1);
    QList<QByteArray> answers;
    qint64 budget = QtHttpTransport::maxBodyBytes / 1024 + 64; // KiB of fill for the whole input
    for (const QByteArray &answer : input.split('\0'))
        answers.append(expand(answer, peers, budget));
    peers.reset(answers);

    QtScheduler scheduler;
    int calls = 0;
    HttpResponse response;
    QEventLoop loop;
    {
        QtHttpTransport transport(scheduler, tls);
        const QUrl url =
            overTls
                ? QUrl(QStringLiteral("https://localhost:%1/api/panel/tok").arg(peers.tlsPort()))
                : QUrl(QStringLiteral("http://127.0.0.1:%1/api/panel/tok").arg(peers.plainPort()));
        transport.get(url, {}, [&](const HttpResponse &r) {
            ++calls;
            response = r;
            loop.quit();
        });
        // Real I/O on loopback; the limit only keeps a hang from passing unnoticed.
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        check(loop.exec() == 0, "every request ends");
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    check(calls == 1, "the end is reported exactly once");
    if (response.answered) {
        check(response.status >= 100 && response.status <= 599, "an answer has an HTTP status");
        check(response.body.size() <= QtHttpTransport::maxBodyBytes,
              "the body stays within the limit");
    } else {
        check(response.status == 0 && response.body.isEmpty(), "no answer carries nothing");
    }
    const qsizetype firstTls = peers.order.indexOf('T');
    check(firstTls < 0 || !peers.order.mid(firstTls).contains('P'), "never from https to http");
    peers.reset({});
}

} // namespace zentrova::fuzz
