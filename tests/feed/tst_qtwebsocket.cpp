/*
 * Exercises the client socket that QtWebSocketFactory opens, over real TLS on the loopback
 * interface. Most tests talk to a fresh QWebSocketServer: openClient starts a connection,
 * acceptServerSide fetches the server's end of it, and a Recorder turns the client's callbacks
 * into lines of text that the test waits for and compares. Client and server share the test's
 * thread, so a test has to wait for progress on either side. The tests for an unanswered close and
 * a refused port bring their own peer.
 */
#include "common/qtscheduler.h"
#include "feed/qtwebsocketfactory.h"
#include "testing/quiettlsserver.h"
#include "testing/realio.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>

using namespace zentrova;
using zentrova::test::readFile;

namespace {

// Every event of one client socket, as text, with a signal to wait on.
class Recorder : public QObject {
    Q_OBJECT
public:
    QStringList events;

    // The handlers hold a bare pointer to this recorder, so it must outlive the socket. The tests
    // declare the recorder before the client, which destroys the client first.
    WebSocket::Handlers handlers() {
        WebSocket::Handlers h;
        h.opened = [this] { add(QStringLiteral("opened")); };
        h.message = [this](const QString &text) { add(QStringLiteral("message:") + text); };
        h.error = [this](const QString &) { add(QStringLiteral("error")); };
        h.closed = [this](int code, const QString &reason, bool clean) {
            // Reason and last field go in with one call, so a percent marker inside the reason is
            // not filled in again. An end with code 1006 and no reason reads closed:1006::unclean.
            add(QStringLiteral("closed:%1:%2:%3")
                    .arg(code)
                    .arg(reason, clean ? QStringLiteral("clean") : QStringLiteral("unclean")));
        };
        return h;
    }

    // Waits on real I/O until an event starting with one of the prefixes is recorded.
    bool waitFor(const QStringList &prefixes, int timeoutMs = 20000) {
        QSignalSpy spy(this, &Recorder::recorded);
        // Searches the whole history, so an event that came before the call counts and returns
        // without waiting.
        const auto seen = [&] {
            return std::any_of(prefixes.begin(), prefixes.end(),
                               [&](const QString &prefix) { return has(prefix); });
        };
        while (!seen()) {
            // Each recorded event starts the timeout afresh: it limits the silence between events,
            // not the total wait.
            if (!spy.wait(timeoutMs))
                return false;
        }
        return true;
    }
    bool waitFor(const QString &prefix, int timeoutMs = 20000) {
        return waitFor(QStringList{prefix}, timeoutMs);
    }
    bool has(const QString &prefix) const {
        return std::any_of(events.begin(), events.end(),
                           [&](const QString &e) { return e.startsWith(prefix); });
    }

signals:
    void recorded();

private:
    void add(const QString &event) {
        // Stored before the signal, so that a woken waitFor finds it.
        events.append(event);
        emit recorded();
    }
};

} // namespace

class TestQtWebSocket : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openAndTextBothWays();
    void closeCodeFromServer_data();
    void closeCodeFromServer();
    void dropWithoutCloseFrame();
    void closeByClient();
    void closeLeftUnansweredByDeadLine();
    void untrustedCertificateFails();
    void refusedPortFails();
    void incomingSizeLimit_data();
    void incomingSizeLimit();

private:
    std::unique_ptr<WebSocket> openClient(Recorder &recorder, const QByteArray &ca);
    QWebSocket *acceptServerSide();

    QByteArray m_ca;
    QtScheduler m_scheduler;
    std::unique_ptr<QWebSocketServer> m_server;
};

void TestQtWebSocket::initTestCase() {
    m_ca = readFile(ZENTROVA_TEST_CA);
    // When this fails, Qt Test skips every test function, so a missing CA file shows up here and
    // not as TLS errors.
    QVERIFY(!m_ca.isEmpty());
}

void TestQtWebSocket::init() {
    m_server =
        std::make_unique<QWebSocketServer>(QStringLiteral("test"), QWebSocketServer::SecureMode);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readFile(ZENTROVA_TEST_CERT)));
    tls.setPrivateKey(QSslKey(readFile(ZENTROVA_TEST_KEY), QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // the server does not ask for a client cert
    m_server->setSslConfiguration(tls);
    // Port 0 lets the system pick a free port; openClient reads it back with serverPort.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
}

void TestQtWebSocket::cleanup() {
    // Also deletes the server's ends of the connections, which acceptServerSide made children of
    // the server.
    m_server.reset();
}

std::unique_ptr<WebSocket> TestQtWebSocket::openClient(Recorder &recorder, const QByteArray &ca) {
    // The factory is destroyed on return while the socket lives on, so the socket must work
    // without it.
    QtWebSocketFactory factory(m_scheduler, ca);
    // QVERIFY returns without a value when it fails, which this function's return type forbids;
    // the lambda contains it. A failure is recorded, but the opening below still goes ahead.
    [&] { QVERIFY(factory.available()); }();
    const QUrl url(
        QStringLiteral("wss://localhost:%1/app/key?protocol=7").arg(m_server->serverPort()));
    return factory.open(url, recorder.handlers());
}

QWebSocket *TestQtWebSocket::acceptServerSide() {
    // A connection already queued emits no further signal, so the queue is checked before waiting.
    if (!m_server->hasPendingConnections()) {
        QSignalSpy spy(m_server.get(), &QWebSocketServer::newConnection);
        if (!spy.wait(20000))
            return nullptr;
    }
    QWebSocket *socket = m_server->nextPendingConnection();
    // The server does not own the sockets it hands out; the parent makes cleanup delete them.
    if (socket)
        socket->setParent(m_server.get());
    return socket;
}

void TestQtWebSocket::openAndTextBothWays() {
    Recorder recorder;
    auto client = openClient(recorder, m_ca);
    QWebSocket *server = acceptServerSide();
    QVERIFY(server);
    // The server's end can be ready before the client has read the upgrade response, so each side
    // is awaited on its own.
    QVERIFY(recorder.waitFor(QStringLiteral("opened")));
    QVERIFY(server->subprotocol().isEmpty());

    QSignalSpy received(server, &QWebSocket::textMessageReceived);
    client->sendText(QStringLiteral(R"({"event":"pusher:ping","data":{}})"));
    QVERIFY(received.wait(20000));
    QCOMPARE(received.first().first().toString(),
             QStringLiteral(R"({"event":"pusher:ping","data":{}})"));

    // Accented letters take two bytes each in UTF-8, so a wrong decoding would change the text.
    // Comparing the full event list also rules out a stray error or close.
    server->sendTextMessage(QStringLiteral("olá, guichê"));
    QVERIFY(recorder.waitFor(QStringLiteral("message:")));
    QCOMPARE(recorder.events, (QStringList{"opened", "message:olá, guichê"}));
}

void TestQtWebSocket::incomingSizeLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("frameSize"); // the server's largest outgoing frame
    QTest::addColumn<bool>("delivered");
    const qint64 mib = 1024 * 1024;
    // Four frames of 256 KiB, each far below the limit: only their sum reaches 1 MiB, which is
    // still allowed. The next row adds a fifth frame of a single byte and must fail.
    QTest::newRow("message of 1 MiB in frames") << mib << mib / 4 << true;
    QTest::newRow("message a byte above, in frames") << mib + 1 << mib / 4 << false;
    // With frames of up to 2 MiB the message travels whole, so this row and the next test the
    // limit on a single frame.
    QTest::newRow("one frame of 1 MiB") << mib << 2 * mib << true;
    QTest::newRow("one frame a byte above") << mib + 1 << 2 * mib << false;
    QTest::newRow("the old limit, 16 MiB") << 16 * mib << 2 * mib << false;
}

void TestQtWebSocket::incomingSizeLimit() {
    QFETCH(qint64, size);
    QFETCH(qint64, frameSize);
    QFETCH(bool, delivered);
    Recorder recorder;
    auto client = openClient(recorder, m_ca);
    QWebSocket *server = acceptServerSide();
    QVERIFY(server);
    QVERIFY(recorder.waitFor(QStringLiteral("opened")));
    server->setOutgoingFrameSize(quint64(frameSize));
    // An ASCII letter is one byte in UTF-8, so the character count equals the payload size on the
    // wire.
    server->sendTextMessage(QString(qsizetype(size), QLatin1Char('x')));
    // Waiting for either outcome makes a wrong one fail at the comparison below instead of running
    // into the timeout.
    QVERIFY(recorder.waitFor({QStringLiteral("message:"), QStringLiteral("closed:")}));
    QCOMPARE(recorder.has(QStringLiteral("message:")), delivered);
    if (delivered) {
        // The prefix adds 8 characters, so a delivered 1 MiB text makes an event of 1048584.
        QCOMPARE(recorder.events.last().size(),
                 qsizetype(QStringLiteral("message:").size() + size));
    } else {
        // The socket ends rather than holding the text; nothing of it is handed on.
        QVERIFY(recorder.has(QStringLiteral("closed:")));
    }
}

void TestQtWebSocket::closeCodeFromServer_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("4001") << 4001 << "Application does not exist";
    QTest::newRow("4200") << 4200 << "reconnect";
    QTest::newRow("1000") << 1000 << "";
}

void TestQtWebSocket::closeCodeFromServer() {
    QFETCH(int, code);
    QFETCH(QString, reason);
    Recorder recorder;
    auto client = openClient(recorder, m_ca);
    QWebSocket *server = acceptServerSide();
    QVERIFY(server);
    QVERIFY(recorder.waitFor(QStringLiteral("opened")));
    // Codes from 4000 up have no enumerator in Qt, hence the cast from int.
    server->close(QWebSocketProtocol::CloseCode(code), reason);
    QVERIFY(recorder.waitFor(QStringLiteral("closed:")));
    QCOMPARE(recorder.events.last(), QStringLiteral("closed:%1:%2:clean").arg(code).arg(reason));
}

void TestQtWebSocket::dropWithoutCloseFrame() {
    Recorder recorder;
    auto client = openClient(recorder, m_ca);
    QWebSocket *server = acceptServerSide();
    QVERIFY(server);
    QVERIFY(recorder.waitFor(QStringLiteral("opened")));
    // Ends the connection without a close frame. Code 1006 is never sent by a peer; it is what the
    // client's side reports for such an end.
    server->abort();
    QVERIFY(recorder.waitFor(QStringLiteral("closed:")));
    QCOMPARE(recorder.events.last(), QStringLiteral("closed:1006::unclean"));
}

void TestQtWebSocket::closeByClient() {
    Recorder recorder;
    auto client = openClient(recorder, m_ca);
    QWebSocket *server = acceptServerSide();
    QVERIFY(server);
    QVERIFY(recorder.waitFor(QStringLiteral("opened")));
    QSignalSpy serverClosed(server, &QWebSocket::disconnected);
    client->close(4100, QStringLiteral("later"));
    QVERIFY(recorder.waitFor(QStringLiteral("closed:")));
    QCOMPARE(recorder.events.last(), QStringLiteral("closed:4100:later:clean"));
    // The server's end may have disconnected while the client's close was awaited, and wait sees
    // only new signals, so the count is checked first.
    QVERIFY(serverClosed.count() > 0 || serverClosed.wait(20000));
    QCOMPARE(int(server->closeCode()), 4100);
}

void TestQtWebSocket::closeLeftUnansweredByDeadLine() {
    // A peer that completes the upgrade and then reads and writes nothing more: the close frame
    // reaches an open TCP stream and is never answered.
    test::QuietTlsServer quiet;
    QVERIFY(quiet.listen(readFile(ZENTROVA_TEST_CERT), readFile(ZENTROVA_TEST_KEY)));
    quiet.planNext({120, true});
    Recorder recorder;
    QtWebSocketFactory factory(m_scheduler, m_ca);
    auto client = factory.open(
        QUrl(QStringLiteral("wss://localhost:%1/app/key?protocol=7").arg(quiet.port())),
        recorder.handlers());
    // The quiet server sends a message by itself. Once it is here the upgrade is complete, so the
    // close below goes out on an open socket.
    QVERIFY(recorder.waitFor(QStringLiteral("message:")));
    QElapsedTimer waited;
    // Started before the close is sent, so the measured time cannot fall short of the client's own
    // wait.
    waited.start();
    client->close(4100, QStringLiteral("later"));
    QVERIFY(recorder.waitFor(QStringLiteral("closed:"), 20000));
    QVERIFY2(waited.elapsed() >= WebSocket::closeWaitMs,
             qPrintable(QString::number(waited.elapsed())));
    // The 4100 and its reason were never confirmed by the peer, so they must not be reported as
    // the outcome.
    QCOMPARE(recorder.events.last(), QStringLiteral("closed:1006::unclean"));
    QCOMPARE(recorder.events.filter(QStringLiteral("closed:")).size(), 1);
    // The stream stayed open until the client gave up, and then it was let go.
    QCOMPARE(quiet.peerCount(), 1);
    QSignalSpy changed(&quiet, &test::QuietTlsServer::changed);
    // The signal may announce other changes, so the flag is read again each time. A timeout leaves
    // the loop, and the check below then fails.
    while (!quiet.peer(0).ended && changed.wait(20000)) {
    }
    QVERIFY(quiet.peer(0).ended);
    // Measured on the peer's side. The handshake came before the close request, so the span
    // includes the client's full wait.
    QVERIFY(quiet.peer(0).endedAtMs - quiet.peer(0).handshakeAtMs >= WebSocket::closeWaitMs);
}

void TestQtWebSocket::untrustedCertificateFails() {
    Recorder recorder;
    auto client = openClient(recorder, QByteArray()); // system roots only
    QVERIFY(recorder.waitFor({QStringLiteral("error"), QStringLiteral("closed:")}));
    QVERIFY(!recorder.has(QStringLiteral("opened")));
    QVERIFY(!recorder.has(QStringLiteral("message:")));
    // The server side never got a WebSocket either.
    QVERIFY(!m_server->hasPendingConnections());
}

void TestQtWebSocket::refusedPortFails() {
    // A port that was free a moment ago and that nothing listens on now.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    // Closing the probe leaves the port without a listener, so the connection attempt is refused.
    probe.close();
    Recorder recorder;
    QtWebSocketFactory factory(m_scheduler, m_ca);
    auto client = factory.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/app/key").arg(port)),
                               recorder.handlers());
    // Qt reports a refused connection as a close without an error.
    QVERIFY(recorder.waitFor({QStringLiteral("error"), QStringLiteral("closed:1006::unclean")}));
    QVERIFY(!recorder.has(QStringLiteral("opened")));
}

// Real sockets and timers need an event loop, which this main provides through QCoreApplication.
QTEST_GUILESS_MAIN(TestQtWebSocket)
#include "tst_qtwebsocket.moc"
