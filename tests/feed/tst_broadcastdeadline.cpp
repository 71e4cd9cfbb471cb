#include "common/qtscheduler.h"
#include "feed/broadcastconnection.h"
#include "feed/qtwebsocketfactory.h"
#include "testing/feedfakenetworkmonitor.h"
#include "testing/quiettlsserver.h"
#include "testing/realio.h"

#include <QTest>

#include <functional>

using namespace zentrova;
using namespace zentrova::test;

namespace {

const QString pingFrame = QStringLiteral(R"({"event":"pusher:ping","data":{}})");

} // namespace

// The whole connection over real TLS against a server whose line goes dead: what the panel
// learns from it must show on the next socket.
class TestBroadcastDeadLine : public QObject {
    Q_OBJECT

private slots:
    void deadLineTeachesPingDelay();
};

void TestBroadcastDeadLine::deadLineTeachesPingDelay() {
    QuietTlsServer server;
    QVERIFY(server.listen(readFile(ZENTROVA_TEST_CERT), readFile(ZENTROVA_TEST_KEY)));
    // The first socket asks for a line test after 1 s and then goes quiet; every later one is
    // served and offers 120 s.
    server.planNext({1, true});

    QtScheduler scheduler;
    QtWebSocketFactory factory(scheduler, readFile(ZENTROVA_TEST_CA));
    FakeNetworkMonitor network;
    BroadcastSettings settings;
    settings.key = QStringLiteral("0123456789abcdef0123456789abcdef");
    settings.wsHost = QStringLiteral("localhost");
    settings.wssPort = server.port();
    // A shorter pong wait keeps the run short; the dead socket then lives at least
    // 1 + 20 + 3 s (line test, pong wait, unanswered close), and half of that is above the
    // 10-s floor of the learnt delay.
    settings.pongTimeoutMs = 20000;
    BroadcastConnection connection(scheduler, factory, network, settings);
    QStringList states;
    connection.onStateChange([&](ConnectionState, ConnectionState current) {
        states.append(connectionStateName(current));
    });
    connection.connect();

    QVERIFY(waitUntil(
        &server, &QuietTlsServer::changed,
        [&] { return server.peerCount() == 1 && server.peer(0).upgraded; }, 20000));
    // The dead line is found, given up, and a second socket is served at once.
    QVERIFY(waitUntil(
        &server, &QuietTlsServer::changed,
        [&] { return server.peerCount() == 2 && server.peer(1).upgraded; }, 40000));
    QVERIFY(!server.peer(0).ended); // the dead socket still waits for its close to be answered
    QVERIFY(waitUntil(
        &server, &QuietTlsServer::changed, [&] { return server.peer(0).ended; }, 20000));
    QCOMPARE(connection.state(), ConnectionState::Connected);
    QCOMPARE(states, (QStringList{"connecting", "connected", "connecting", "connected"}));

    const qint64 lifetimeFloorMs = 1000 + settings.pongTimeoutMs + WebSocket::closeWaitMs;
    QVERIFY(connection.pingDelayMs().has_value());
    const qint64 pingDelay = *connection.pingDelayMs();
    QVERIFY2(pingDelay >= lifetimeFloorMs / 2 && pingDelay < lifetimeFloorMs / 2 + 2000,
             qPrintable(QString::number(pingDelay)));

    // The second socket, offered 120 s, is tested after half the dead socket's lifetime.
    QVERIFY(waitUntil(
        &server, &QuietTlsServer::changed,
        [&] { return server.peer(1).frames.contains(pingFrame); }, 40000));
    const QuietTlsServer::Peer &second = server.peer(1);
    const qint64 pingAfterMs =
        second.frameTimesMs.at(second.frames.indexOf(pingFrame)) - second.handshakeAtMs;
    QVERIFY2(pingAfterMs >= pingDelay - 100 && pingAfterMs < pingDelay + 3000,
             qPrintable(
                 QStringLiteral("ping after %1 ms, delay %2 ms").arg(pingAfterMs).arg(pingDelay)));
    QCOMPARE(server.peerCount(), 2);
}

QTEST_GUILESS_MAIN(TestBroadcastDeadLine)
#include "tst_broadcastdeadline.moc"
