/*
 * Pins down when a BroadcastConnection opens, tests, closes and reopens its sockets, and what its
 * listeners hear of it. A test starts the connection, plays the server's part on the newest fake
 * socket, moves the virtual clock and compares what the rig recorded. Deadlines are mostly checked
 * in two steps, one millisecond before and then at the exact time, so a timer that is early or
 * late fails. The last tests turn to the listeners themselves and to the service that owns a
 * connection and its feed.
 */
#include "feedrig.h"

#include "feed/broadcastservice.h"

#include <QTest>

using namespace zentrova;
using namespace zentrova::test;

namespace {

// Puts `timeoutJson` into the data unquoted, so a row can pass any piece of JSON: `30` gives
// `{"socket_id":"9.9","activity_timeout":30}`, while `"30"` with its quotes gives a text. An empty
// argument leaves the member out, which is not the same as null.
QString establishedFrame(const QString &timeoutJson) {
    QString data = QStringLiteral(R"({"socket_id":"9.9")");
    if (!timeoutJson.isEmpty())
        data += QStringLiteral(R"(,"activity_timeout":)") + timeoutJson;
    return textDataFrame(QStringLiteral("pusher:connection_established"), {},
                         data + QLatin1Char('}'));
}

// Here the data is an object, not a text holding JSON as in the handshake. `4001` gives
// `{"code":4001,"message":"refused"}`; an empty argument leaves the code out.
QString errorFrame(const QString &codeJson) {
    return QStringLiteral(R"({"event":"pusher:error","data":{)") +
           (codeJson.isEmpty() ? QString()
                               : QStringLiteral(R"("code":)") + codeJson + QLatin1Char(',')) +
           QStringLiteral(R"("message":"refused"}})");
}

// Advances so that the clock reads `at`.
void advanceTo(ManualScheduler &scheduler, qint64 at) {
    // `at` must not lie before the present clock time, or the step would be negative.
    scheduler.advance(at - scheduler.nowMs());
}

// The line is tested exactly `afterMs` after now: no ping one millisecond before, one ping then.
void verifyPingAfter(FeedRig &rig, FakeSocketPeer &peer, qint64 afterMs) {
    // Counted relative to the pings already sent, so the helper can be used again on the same
    // socket. It leaves the clock at the moment of the ping, from which a following wait is
    // measured.
    const int before = FeedRig::count(peer, pingFrame);
    rig.scheduler.advance(afterMs - 1);
    QCOMPARE(FeedRig::count(peer, pingFrame), before);
    rig.scheduler.advance(1);
    QCOMPARE(FeedRig::count(peer, pingFrame), before + 1);
}

// Searched by name and used to bind one listener per state, so a state missing here would be
// neither found nor listened to.
constexpr ConnectionState allStates[] = {
    ConnectionState::Initialized, ConnectionState::Connecting, ConnectionState::Connected,
    ConnectionState::Unavailable, ConnectionState::Failed,     ConnectionState::Disconnected};

// Binds a listener that ignores what it is given to the event of that name.
BroadcastConnection::ListenerId bindByName(BroadcastConnection &connection, const QString &event,
                                           std::function<void()> listener) {
    // The four event names are tried first; other names are looked up as states and bound through
    // onEntered(). An unknown name gives 0, which the caller's QVERIFY turns into a failure, so a
    // mistyped row cannot pass by binding nothing.
    if (event == QLatin1String("state_change"))
        return connection.onStateChange(
            [listener](ConnectionState, ConnectionState) { listener(); });
    if (event == QLatin1String("message"))
        return connection.onMessage([listener](const pusher::Message &) { listener(); });
    if (event == QLatin1String("error"))
        return connection.onError([listener](const ConnectionError &) { listener(); });
    if (event == QLatin1String("connecting_in"))
        return connection.onConnectingIn([listener](int) { listener(); });
    for (ConnectionState state : allStates) {
        if (connectionStateName(state) == event)
            return connection.onEntered(state, listener);
    }
    return 0;
}

} // namespace

// A slot with a `_data` partner runs once per row. Each run builds its own clock, sockets and
// network, so neither a pending timer nor a learnt ping delay or refusal count can reach the next
// row.
class TestBroadcastConnection : public QObject {
    Q_OBJECT

private slots:
    void connectingThenUnavailable();
    void unreachableAttempts_data();
    void unreachableAttempts();
    void silentSocketGivesWayToNextAttempt();
    void handshakeFromUnavailable();
    void handshakeOutcome_data();
    void handshakeOutcome();
    void activityTimeout_data();
    void activityTimeout();
    void pongWait_data();
    void pongWait();
    void serverPingAnsweredOnce_data();
    void serverPingAnsweredOnce();
    void establishedClose_data();
    void establishedClose();
    void pingDelayLearning_data();
    void pingDelayLearning();
    void deadLineTeachesPingDelay_data();
    void deadLineTeachesPingDelay();
    void refusalWaits_data();
    void refusalWaits();
    void refusalsStartOverAfterQuietHalfHour_data();
    void refusalsStartOverAfterQuietHalfHour();
    void disconnectIsForGood();
    void tlsOnlyForgetsPingDelay();
    void onlineWhileUnavailableRestartsAttempts();
    void onlineInOtherStatesDoesNothing();
    void offlineWhileConnectedTestsTheLine();
    void sendBeforeHandshake();
    void sendOrderAndDropAfterClose();
    void parseErrorIsNoSignOfLife();
    void oddFramesNeverHurt_data();
    void oddFramesNeverHurt();
    void noFacilityFails();
    void lateListenerSeesCurrentState();
    void enteredListenersHearOnlyTheirState();
    void listenerFailureEndsOnlyItself();
    void listenerMayDestroyConnection_data();
    void listenerMayDestroyConnection();
    void serviceStartsOnceAndTearsDownSilently();
};

void TestBroadcastConnection::connectingThenUnavailable() {
    FeedRig rig;
    rig.connection->connect();
    // The state changes and the first socket is created inside connect(), before the scheduler has
    // run at all.
    QCOMPARE(rig.state(), QStringLiteral("connecting"));
    QCOMPARE(rig.factory.last().url.toString(),
             QStringLiteral("wss://ws.example.test:443/app/0123456789abcdef0123456789abcdef"
                            "?protocol=7&client=zentrova-painel&version=0.1.0&flash=false"));
    // The 10 s until `unavailable` are separate from the attempt's own 15 s time-out: the state
    // changes while the first socket is still trying.
    rig.scheduler.advance(9999);
    QCOMPARE(rig.state(), QStringLiteral("connecting"));
    rig.scheduler.advance(1);
    QCOMPARE(rig.state(), QStringLiteral("unavailable"));
    QCOMPARE(rig.states, (QStringList{"initialized>connecting@0", "connecting>unavailable@10000"}));
}

void TestBroadcastConnection::unreachableAttempts_data() {
    QTest::addColumn<int>("failAfterMs"); // -1: the socket never opens nor fails
    QTest::newRow("refused at once") << 0;
    QTest::newRow("fails 5 s into the attempt") << 5000;
    QTest::newRow("hangs while opening") << -1;
}

// A failed socket does not bring the next attempt forward: that waits until the current attempt's
// time-out has run. This is why the three rows, which fail at different moments or not at all,
// share one schedule.
void TestBroadcastConnection::unreachableAttempts() {
    QFETCH(int, failAfterMs);
    FeedRig rig;
    rig.connection->connect();
    // The gaps are 15, 30, 60, 60, 60 and 60 s: the time-out doubles and then stays at 60 s.
    const qint64 attempts[] = {0, 15000, 45000, 105000, 165000, 225000, 285000};
    for (int i = 0; i < int(std::size(attempts)); ++i) {
        // The attempt at 0 was already made by connect(), so there is nothing to wait for.
        if (attempts[i] > 0) {
            advanceTo(rig.scheduler, attempts[i] - 1);
            QCOMPARE(rig.factory.count(), i);
            rig.scheduler.advance(1);
        }
        QCOMPARE(rig.factory.count(), i + 1);
        // In the hanging row this shows that the old socket is let go when the next one opens, so
        // sockets do not pile up.
        QCOMPARE(rig.factory.liveCount(), 1);
        if (failAfterMs >= 0) {
            // In the 5 s row this moves the clock past the start of the attempt. The next
            // advanceTo() aims at an absolute time, so the extra seconds do not add up.
            rig.scheduler.advance(failAfterMs);
            rig.factory.last().error();
        }
    }
    QCOMPARE(rig.state(), QStringLiteral("unavailable"));
    QVERIFY(rig.errors.isEmpty()); // failed attempts are not reported
}

// Opening is not enough to keep a socket; the handshake has to come within the same time-out. The
// opening at 2 s does not restart it: 2000 + 12999 is 14999 ms, and one more makes the 15 s.
void TestBroadcastConnection::silentSocketGivesWayToNextAttempt() {
    FeedRig rig;
    rig.connection->connect();
    rig.scheduler.advance(2000);
    rig.factory.last().open(); // opens, but no handshake follows
    rig.scheduler.advance(12999);
    QCOMPARE(rig.factory.count(), 1);
    rig.scheduler.advance(1);
    QCOMPARE(rig.factory.peer(0).clientCloses, 1);
    QCOMPARE(rig.factory.count(), 2);
    // The next attempt's time-out is 30 s.
    rig.scheduler.advance(29999);
    QCOMPARE(rig.factory.count(), 2);
    rig.scheduler.advance(1);
    QCOMPARE(rig.factory.count(), 3);
}

void TestBroadcastConnection::handshakeFromUnavailable() {
    FeedRig rig;
    rig.connection->connect();
    rig.factory.last().error();
    // By 20 s the state has become `unavailable` (at 10 s) and the second attempt has started (at
    // 15 s), so the handshake arrives on the second socket. The state then goes straight to
    // `connected`, without passing through `connecting`.
    rig.scheduler.advance(20000);
    rig.factory.last().establish();
    QCOMPARE(rig.state(), QStringLiteral("connected"));
    QCOMPARE(rig.connection->socketId(), QStringLiteral("123.456"));
    QCOMPARE(rig.states.last(), QStringLiteral("unavailable>connected@20000"));
    // The attempt loop ended: no more sockets.
    rig.scheduler.advance(100000);
    // The clock now reads 120 s. A loop still running would have opened a third socket at 45 s.
    QCOMPARE(rig.factory.count(), 2);
}

// The rows show three reactions to a failed handshake: wait 1 s, reconnect at once, or take it as
// a refusal and wait 5 minutes. A code leads to the same wait whether it comes in a `pusher:error`
// frame or as the close code. Among the 40xx rows, 4000 stands apart by reconnecting at once.
void TestBroadcastConnection::handshakeOutcome_data() {
    QTest::addColumn<QString>("frame"); // empty: the socket closes instead
    QTest::addColumn<int>("closeCode");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("reconnectMs"); // -1: refused, asked again only 5 minutes later
    QTest::addColumn<QStringList>("errors");

    // A handshake fault has no code, so the rig records the bare name without a colon.
    const QStringList fault{"HandshakeError"};
    QTest::newRow("activity_timeout 0")
        << establishedFrame("0") << 0 << "connecting" << 1000 << fault;
    QTest::newRow("no activity_timeout")
        << establishedFrame({}) << 0 << "connecting" << 1000 << fault;
    QTest::newRow("activity_timeout null")
        << establishedFrame("null") << 0 << "connecting" << 1000 << fault;
    QTest::newRow("no JSON") << "hello" << 0 << "connecting" << 1000 << fault;
    QTest::newRow("JSON array") << "[1,2]" << 0 << "connecting" << 1000 << fault;
    // A well-formed event is a fault too when it comes in place of the handshake.
    QTest::newRow("another event") << R"({"event":"TicketCalled","channel":"panel.42","data":{}})"
                                   << 0 << "connecting" << 1000 << fault;
    QTest::newRow("error 4001") << errorFrame("4001") << 0 << "disconnected" << -1
                                << QStringList{"PusherError:4001"};
    QTest::newRow("error 4099") << errorFrame("4099") << 0 << "disconnected" << -1
                                << QStringList{"PusherError:4099"};
    QTest::newRow("error 4300") << errorFrame("4300") << 0 << "disconnected" << -1
                                << QStringList{"PusherError:4300"};
    // An error that names no code counts as a refusal, unlike a code with no reaction of its own,
    // such as 1006, which leads to the 1 s wait.
    QTest::newRow("error without code")
        << errorFrame({}) << 0 << "disconnected" << -1 << QStringList{"PusherError"};
    QTest::newRow("error 4000") << errorFrame("4000") << 0 << "connecting" << 0
                                << QStringList{"PusherError:4000"};
    QTest::newRow("error 4100") << errorFrame("4100") << 0 << "connecting" << 1000
                                << QStringList{"PusherError:4100"};
    QTest::newRow("error 4200") << errorFrame("4200") << 0 << "connecting" << 0
                                << QStringList{"PusherError:4200"};
    QTest::newRow("error 1002") << errorFrame("1002") << 0 << "connecting" << 1000
                                << QStringList{"PusherError:1002"};
    QTest::newRow("error 1006 names no reaction")
        << errorFrame("1006") << 0 << "connecting" << 1000 << QStringList{"PusherError:1006"};
    // Code 1000 is a normal end: it is not reported as an error, yet the connection still comes
    // back after 1 s.
    QTest::newRow("error 1000") << errorFrame("1000") << 0 << "connecting" << 1000 << QStringList{};
    QTest::newRow("close 4001") << QString() << 4001 << "disconnected" << -1
                                << QStringList{"PusherError:4001"};
    QTest::newRow("close 4200") << QString() << 4200 << "connecting" << 0
                                << QStringList{"PusherError:4200"};
    QTest::newRow("close 4000") << QString() << 4000 << "connecting" << 0
                                << QStringList{"PusherError:4000"};
    QTest::newRow("close 4100") << QString() << 4100 << "connecting" << 1000
                                << QStringList{"PusherError:4100"};
    // As a close code, 1006 is reported as a `WebSocketError`; in a `pusher:error` frame above,
    // the same number is a `PusherError`.
    QTest::newRow("close 1006") << QString() << 1006 << "connecting" << 1000
                                << QStringList{"WebSocketError:1006"};
    QTest::newRow("close 1000") << QString() << 1000 << "connecting" << 1000 << QStringList{};
}

void TestBroadcastConnection::handshakeOutcome() {
    QFETCH(QString, frame);
    QFETCH(int, closeCode);
    QFETCH(QString, state);
    QFETCH(int, reconnectMs);
    QFETCH(QStringList, errors);

    FeedRig rig;
    rig.connection->connect();
    // Moves away from 0 so that a restarted timer can be told from the first one. The unavailable
    // timer of the first start would end at 10 s; after a 1 s wait the new one ends at 3 + 1 + 10
    // = 14 s.
    rig.scheduler.advance(3000);
    FakeSocketPeer &peer = rig.factory.last();
    peer.open();
    if (frame.isEmpty()) {
        peer.close(closeCode, QStringLiteral("bye"), true);
    } else {
        peer.receive(frame);
        QVERIFY(!peer.live()); // the client closed it
    }
    QCOMPARE(rig.errors, errors);
    QCOMPARE(rig.state(), state);

    if (reconnectMs < 0) {
        // Not even the network signal brings the next attempt before the 5 minutes.
        QCOMPARE(rig.connectingIn, QList<int>{300});
        // The network signal comes halfway: 150000 + 149999 is 299999 ms after the refusal, still
        // without a new socket. The last millisecond opens it.
        rig.scheduler.advance(150000);
        rig.network.goOnline();
        rig.scheduler.advance(149999);
        QCOMPARE(rig.factory.count(), 1);
        QCOMPARE(rig.state(), QStringLiteral("disconnected"));
        rig.scheduler.advance(1);
        QCOMPARE(rig.factory.count(), 2);
        QCOMPARE(rig.state(), QStringLiteral("connecting"));
        return;
    }
    if (reconnectMs > 0) {
        // connectingIn announces a wait in seconds. An immediate reconnection announces nothing,
        // as the other branch checks.
        QCOMPARE(rig.connectingIn, QList<int>{1});
        rig.scheduler.advance(reconnectMs - 1);
        QCOMPARE(rig.factory.count(), 1);
        rig.scheduler.advance(1);
    } else {
        QVERIFY(rig.connectingIn.isEmpty());
        rig.scheduler.flush();
    }
    QCOMPARE(rig.factory.count(), 2);
    QCOMPARE(rig.state(), QStringLiteral("connecting"));
    // The state was `connecting` throughout, and going back to it is not a change: listeners hear
    // of no second `connecting`.
    QCOMPARE(rig.states, QStringList{"initialized>connecting@0"});
    // A fresh start: the unavailable timer counts again from the reconnection.
    const qint64 restart = rig.scheduler.nowMs();
    advanceTo(rig.scheduler, restart + 9999);
    QCOMPARE(rig.state(), QStringLiteral("connecting"));
    rig.scheduler.advance(1);
    QCOMPARE(rig.state(), QStringLiteral("unavailable"));
}

// The server's value is used between 1 s and 120 s, fractions included. A zero, null or absent
// value is not in this table because it fails the handshake; a negative number or a value of
// another type is accepted and raised to 1 s.
void TestBroadcastConnection::activityTimeout_data() {
    QTest::addColumn<QString>("serverJson"); // the handshake's activity_timeout
    QTest::addColumn<int>("pingAfterMs");
    QTest::newRow("30 s") << "30" << 30000;
    QTest::newRow("120 s") << "120" << 120000;
    QTest::newRow("600 s capped") << "600" << 120000;
    QTest::newRow("1 s") << "1" << 1000;
    QTest::newRow("1.5 s") << "1.5" << 1500;
    // Below 1 s, or no positive number: 1 s, never a flood of pings.
    QTest::newRow("0.0001 s") << "0.0001" << 1000;
    QTest::newRow("0.5 s") << "0.5" << 1000;
    QTest::newRow("negative") << "-5" << 1000;
    QTest::newRow("text holding a number") << R"("30")" << 1000;
    QTest::newRow("true") << "true" << 1000;
    QTest::newRow("object") << R"({"s":30})" << 1000;
}

void TestBroadcastConnection::activityTimeout() {
    QFETCH(QString, serverJson);
    QFETCH(int, pingAfterMs);
    FeedRig rig;
    // connectNow() takes the time-out as an int and could not express values such as `"30"` or
    // `true`, so the raw frame is sent here.
    rig.connection->connect();
    FakeSocketPeer &peer = rig.factory.last();
    peer.open();
    peer.receive(establishedFrame(serverJson));
    QCOMPARE(rig.state(), QStringLiteral("connected"));
    verifyPingAfter(rig, peer, pingAfterMs);
    // Each answer starts the same wait again: at most one ping per activity timeout.
    for (int i = 0; i < 3; ++i) {
        peer.receive(pongFrame);
        verifyPingAfter(rig, peer, pingAfterMs);
    }
    // One ping from the first wait and one from each of the three rounds.
    QCOMPARE(FeedRig::count(peer, pingFrame), 4);
}

// A channel message in place of the pong is enough: what counts is that something arrived, not
// that it answers the ping.
void TestBroadcastConnection::pongWait_data() {
    QTest::addColumn<QString>("reply"); // empty: silence
    QTest::newRow("pong") << R"({"event":"pusher:pong","data":"{}"})";
    QTest::newRow("channel message")
        << textDataFrame("TicketCalled", "panel.42", R"({"ticket":{}})");
    QTest::newRow("silence") << QString();
}

void TestBroadcastConnection::pongWait() {
    QFETCH(QString, reply);
    FeedRig rig;
    rig.connectNow(30);
    FakeSocketPeer &peer = rig.factory.last();
    verifyPingAfter(rig, peer, 30000);
    // The ping went out at 30 s and the wait for an answer ends at 60 s. A reply is given at 59999
    // ms, the last moment at which it can still save the socket.
    rig.scheduler.advance(29999);
    if (!reply.isEmpty())
        peer.receive(reply);
    rig.scheduler.advance(1);
    if (reply.isEmpty()) {
        // A silent line is replaced at once, without the 1 s wait that follows a dropped one: the
        // client closes the old socket and opens the new one at the same clock time.
        QCOMPARE(rig.state(), QStringLiteral("connecting"));
        QCOMPARE(rig.states.last(), QStringLiteral("connected>connecting@60000"));
        QCOMPARE(peer.clientCloses, 1);
        QCOMPARE(rig.factory.count(), 2);
        return;
    }
    QCOMPARE(rig.state(), QStringLiteral("connected"));
    QCOMPARE(rig.factory.count(), 1);
    QVERIFY(peer.live());
    // The message restarted the activity timer.
    verifyPingAfter(rig, peer, 30000 - 1);
}

// The data of a ping does not matter. Whether it is a text, an object or absent, the answer is the
// same `pongFrame`.
void TestBroadcastConnection::serverPingAnsweredOnce_data() {
    QTest::addColumn<QString>("ping");
    QTest::newRow("data as text") << R"({"event":"pusher:ping","data":"{}"})";
    QTest::newRow("data as object") << R"({"event":"pusher:ping","data":{}})";
    QTest::newRow("no data") << R"({"event":"pusher:ping"})";
}

void TestBroadcastConnection::serverPingAnsweredOnce() {
    QFETCH(QString, ping);
    FeedRig rig;
    rig.connectNow();
    FakeSocketPeer &peer = rig.factory.last();
    peer.receive(ping);
    QCOMPARE(peer.sent.size(), 0); // written in a later turn
    rig.scheduler.flush();
    QCOMPARE(peer.sent, QStringList{pongFrame});
    // With the 120 s activity time-out of connectNow(), no ping of the client's own falls into
    // these 5 s, so a second frame could only be a repeated pong.
    rig.scheduler.advance(5000);
    QCOMPARE(peer.sent, QStringList{pongFrame});
}

// Uses the codes of a socket that had already been accepted. The waits match those before the
// handshake: 4000, 4200 and 4299 at once, 4100 and the 10xx codes after 1 s, and 4001, 4099 and
// 4300 after 5 minutes.
void TestBroadcastConnection::establishedClose_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<int>("reconnectMs"); // -1: refused, asked again only 5 minutes later
    QTest::newRow("4001") << 4001 << true << -1;
    QTest::newRow("4099") << 4099 << true << -1;
    QTest::newRow("4300") << 4300 << true << -1;
    QTest::newRow("4000") << 4000 << true << 0;
    QTest::newRow("4200") << 4200 << true << 0;
    QTest::newRow("4299") << 4299 << true << 0;
    QTest::newRow("4100") << 4100 << true << 1000;
    QTest::newRow("1006 drop") << 1006 << false << 1000;
    QTest::newRow("1000") << 1000 << true << 1000;
    QTest::newRow("1001") << 1001 << true << 1000;
    QTest::newRow("1002") << 1002 << true << 1000;
}

void TestBroadcastConnection::establishedClose() {
    QFETCH(int, code);
    QFETCH(bool, clean);
    QFETCH(int, reconnectMs);
    FeedRig rig;
    rig.connectNow();
    rig.scheduler.advance(5000);
    rig.factory.last().close(code, QStringLiteral("reason"), clean);

    if (reconnectMs < 0) {
        QCOMPARE(rig.state(), QStringLiteral("disconnected"));
        // The network signal must not shorten a refusal: the server has answered, so a working
        // line changes nothing.
        rig.network.goOnline();
        rig.scheduler.advance(299999);
        QCOMPARE(rig.factory.count(), 1);
        QCOMPARE(rig.state(), QStringLiteral("disconnected"));
        rig.scheduler.advance(1);
        QCOMPARE(rig.factory.count(), 2);
        QCOMPARE(rig.state(), QStringLiteral("connecting"));
        return;
    }
    // The socket is let go, but the state holds until the reconnection starts.
    QCOMPARE(rig.state(), QStringLiteral("connected"));
    // During the wait the state still reads `connected`, so it cannot tell whether sending is
    // possible. The result of sendEvent() can.
    QVERIFY(!rig.connection->sendEvent(QStringLiteral("x"), QJsonObject{}));
    if (reconnectMs > 0) {
        rig.scheduler.advance(reconnectMs - 1);
        QCOMPARE(rig.state(), QStringLiteral("connected"));
        QCOMPARE(rig.factory.count(), 1);
        rig.scheduler.advance(1);
        QCOMPARE(rig.connectingIn, QList<int>{1});
    } else {
        // A reconnection without a wait still comes in a later turn, not inside the close call,
        // which is why the state above was still `connected`.
        rig.scheduler.flush();
        QVERIFY(rig.connectingIn.isEmpty());
    }
    QCOMPARE(rig.state(), QStringLiteral("connecting"));
    QCOMPARE(rig.factory.count(), 2);
    rig.factory.last().establish();
    QCOMPARE(rig.state(), QStringLiteral("connected"));
}

// An unclean loss teaches half the socket's lifetime, and not less than 10 s: 60 s gives 30 s, 239
// s gives 119.5 s, and 8 s gives 4 s, raised to 10. The next socket pings after that or after its
// server's time-out, whichever is smaller, so a server value of 20 s wins over 30. A clean close,
// 1002 and 1003 teach nothing.
void TestBroadcastConnection::pingDelayLearning_data() {
    QTest::addColumn<int>("lifetimeMs");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<int>("nextServerS");
    QTest::addColumn<int>("pingAfterMs");
    QTest::newRow("unclean after 60 s") << 60000 << 1006 << false << 120 << 30000;
    QTest::newRow("unclean after 60 s, server smaller") << 60000 << 1006 << false << 20 << 20000;
    QTest::newRow("unclean after 8 s") << 8000 << 1006 << false << 120 << 10000;
    QTest::newRow("unclean after 239 s") << 239000 << 1006 << false << 120 << 119500;
    QTest::newRow("unclean after 300 s") << 300000 << 1006 << false << 120 << 120000;
    QTest::newRow("clean after 60 s") << 60000 << 1000 << true << 120 << 120000;
    QTest::newRow("1002 after 60 s") << 60000 << 1002 << false << 120 << 120000;
    QTest::newRow("1003 after 60 s") << 60000 << 1003 << false << 120 << 120000;
}

void TestBroadcastConnection::pingDelayLearning() {
    QFETCH(int, lifetimeMs);
    QFETCH(int, code);
    QFETCH(bool, clean);
    QFETCH(int, nextServerS);
    QFETCH(int, pingAfterMs);
    FeedRig rig;
    rig.connectNow(120);
    // Used until its close, before the second socket exists; later steps ask the factory for the
    // newest one again.
    FakeSocketPeer &first = rig.factory.last();
    // Kept busy, so that its own line tests never end it.
    while (rig.scheduler.nowMs() + 100000 < lifetimeMs) {
        // 100 s is below the 120 s activity time-out, so no ping falls due. For a lifetime of 239
        // s the loop stops at 200 s, and advanceTo() covers the remaining 39.
        rig.scheduler.advance(100000);
        first.receive(QStringLiteral(R"({"event":"pusher:pong","data":{}})"));
    }
    advanceTo(rig.scheduler, lifetimeMs);
    first.close(code, {}, clean);
    // The codes in this table all lead to the 1 s wait, so the second socket is there afterwards.
    rig.scheduler.advance(1000);
    QCOMPARE(rig.factory.count(), 2);
    rig.factory.last().establish(QStringLiteral("2.2"), nextServerS);
    verifyPingAfter(rig, rig.factory.last(), pingAfterMs);
}

void TestBroadcastConnection::tlsOnlyForgetsPingDelay() {
    FeedRig rig;
    rig.connectNow(120);
    rig.scheduler.advance(8000);
    rig.factory.last().drop();
    // Half of 8 s would be 4 s; the lower bound makes it 10.
    QCOMPARE(rig.connection->pingDelayMs(), std::optional<qint64>(10000));
    rig.scheduler.advance(1000);
    rig.factory.last().establish();
    rig.scheduler.advance(5000);
    rig.factory.last().close(4000, QStringLiteral("TLS only"));
    // Code 4000 drops what was learnt from the earlier loss. The third socket then waits the full
    // 120 s, where the learnt delay would have made it ping after 10.
    QCOMPARE(rig.connection->pingDelayMs(), std::nullopt);
    rig.scheduler.flush();
    QCOMPARE(rig.factory.count(), 3);
    rig.factory.last().establish();
    verifyPingAfter(rig, rig.factory.last(), 120000);
}

// The learnt delay is again half the lifetime, which here includes the waits at the end: (30 + 30
// + 3) / 2 = 31.5 s, (1 + 30 + 3) / 2 = 17 s and (120 + 30 + 3) / 2 = 76.5 s.
void TestBroadcastConnection::deadLineTeachesPingDelay_data() {
    QTest::addColumn<int>("serverS");          // the dead socket's activity timeout
    QTest::addColumn<bool>("answered");        // whether the far end answers the client's close
    QTest::addColumn<int>("handshakeAfterMs"); // the next handshake, after the reconnection
    QTest::addColumn<int>("messageAfterMs");   // a message after that handshake; -1: none
    QTest::addColumn<int>("pingDelayMs");      // -1: nothing learnt
    QTest::addColumn<int>("pingAfterMs");      // the next socket's first ping, after its handshake

    // Lifetime: the activity timeout, the 30-s pong wait and the 3-s wait for the close.
    QTest::newRow("30 s, next handshake before the close is given up")
        << 30 << false << 0 << -1 << 31500 << 31500;
    QTest::newRow("30 s, next handshake after the close is given up")
        << 30 << false << 5000 << -1 << 31500 << 31500;
    QTest::newRow("1 s") << 1 << false << 0 << -1 << 17000 << 17000;
    QTest::newRow("120 s") << 120 << false << 0 << -1 << 76500 << 76500;
    // The delay is measured from the last message, not from the handshake: 2000 + 31500 = 33500
    // ms. It takes effect although the socket was already up when the delay became known.
    QTest::newRow("a message on the next socket before the close is given up")
        << 30 << false << 0 << 2000 << 31500 << 33500;
    QTest::newRow("answered close: a live line teaches nothing")
        << 30 << true << 0 << -1 << -1 << 120000;
}

void TestBroadcastConnection::deadLineTeachesPingDelay() {
    QFETCH(int, serverS);
    QFETCH(bool, answered);
    QFETCH(int, handshakeAfterMs);
    QFETCH(int, messageAfterMs);
    QFETCH(int, pingDelayMs);
    QFETCH(int, pingAfterMs);
    FeedRig rig;
    // Decides how the far end behaves when the client closes the socket: an answer shows that the
    // line is alive after all, silence that it was dead.
    rig.factory.setCloseAnswer(answered ? FakeWebSocketFactory::CloseAnswer::Answered
                                        : FakeWebSocketFactory::CloseAnswer::Unanswered,
                               &rig.scheduler);
    rig.connectNow(serverS);
    // The reference is used long after the next socket has been opened, so the factory has to keep
    // its peers in place.
    FakeSocketPeer &dead = rig.factory.last();
    rig.scheduler.advance(serverS * 1000);
    QCOMPARE(FeedRig::count(dead, pingFrame), 1);
    rig.scheduler.advance(30000); // no answer: the client closes it and reconnects at once
    QCOMPARE(dead.clientCloses, 1);
    QCOMPARE(rig.factory.count(), 2);
    QCOMPARE(dead.ended, answered);
    // Nothing is learnt yet. With an unanswered close the lifetime is not over until the 3 s have
    // passed, though the next socket is already open.
    QCOMPARE(rig.connection->pingDelayMs(), std::nullopt);

    rig.scheduler.advance(handshakeAfterMs);
    FakeSocketPeer &next = rig.factory.last();
    // The new server offers 120 s, more than any delay learnt in this table, so an earlier ping
    // can come from the learnt delay alone.
    next.establish(QStringLiteral("2.2"), 120);
    QCOMPARE(rig.state(), QStringLiteral("connected"));
    const qint64 handshakeAt = rig.scheduler.nowMs();
    if (messageAfterMs >= 0) {
        rig.scheduler.advance(messageAfterMs);
        next.receive(textDataFrame("TicketCalled", "panel.42", "{}"));
    }
    advanceTo(rig.scheduler, handshakeAt + pingAfterMs - 1);
    QCOMPARE(FeedRig::count(next, pingFrame), 0);
    rig.scheduler.advance(1);
    QCOMPARE(FeedRig::count(next, pingFrame), 1);
    // The shortest wait in the table is 17 s, well past the 3 s, so the old socket has ended in
    // every row by now.
    QVERIFY(dead.ended);
    QCOMPARE(rig.connection->pingDelayMs(),
             pingDelayMs < 0 ? std::nullopt : std::optional<qint64>(pingDelayMs));
}

// Refusals that come as an error frame, as a close before the handshake and as a close of an
// established socket share one series of waits.
void TestBroadcastConnection::refusalWaits_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("pusher:error 4001 in place of the handshake") << "error 4001";
    QTest::newRow("pusher:error without code") << "error";
    QTest::newRow("close 4009 before the handshake") << "close 4009";
    QTest::newRow("close 4300 of the established socket") << "established 4300";
}

void TestBroadcastConnection::refusalWaits() {
    QFETCH(QString, how);
    FeedRig rig;
    rig.connection->connect();
    // The wait doubles from 5 minutes and stops growing at 30: 300, 600, 1200, then 1800 s.
    const QList<int> waitsS{300, 600, 1200, 1800, 1800, 1800};
    for (int i = 0; i < waitsS.size(); ++i) {
        FakeSocketPeer &peer = rig.factory.last();
        if (how.startsWith(QLatin1String("error"))) {
            peer.open();
            // Cuts the code out of the row's text: `error 4001` gives `4001`. For plain `error`,
            // position 6 lies past the end, so the result is empty and the frame carries no code.
            peer.receive(errorFrame(how.mid(6)));
        } else if (how.startsWith(QLatin1String("close"))) {
            peer.open();
            peer.close(how.mid(6).toInt(), QStringLiteral("refused"));
        } else {
            peer.establish();
            // Being accepted for 2 s does not reset the series: the next refusal still gets the
            // longer wait.
            rig.scheduler.advance(2000);
            peer.close(how.mid(12).toInt(), QStringLiteral("refused"));
        }
        QCOMPARE(rig.state(), QStringLiteral("disconnected"));
        QCOMPARE(rig.connectingIn.last(), waitsS.at(i));
        // Kept to show that the wait passes without any state change, not just that it ends in the
        // same state.
        const QStringList states = rig.states;
        const int sockets = rig.factory.count();
        const qint64 refusedAt = rig.scheduler.nowMs();
        rig.scheduler.advance(1000);
        rig.network.goOnline(); // nothing earlier, not even this
        advanceTo(rig.scheduler, refusedAt + waitsS.at(i) * 1000 - 1);
        QCOMPARE(rig.factory.count(), sockets);
        QCOMPARE(rig.states, states); // `disconnected` all along
        rig.scheduler.advance(1);
        QCOMPARE(rig.factory.count(), sockets + 1);
        QCOMPARE(rig.states.last(),
                 QStringLiteral("disconnected>connecting@%1").arg(rig.scheduler.nowMs()));
    }
    // An accepted handshake at last: the connection serves again.
    rig.factory.last().establish();
    QCOMPARE(rig.state(), QStringLiteral("connected"));
}

// After a first refusal the next wait would be 600 s. The rows place the limit at 30 minutes of
// service: 29 minutes still give 600, while 30 start over with 300. A loss in between does not
// reset the series by itself, as the 10-minute row shows.
void TestBroadcastConnection::refusalsStartOverAfterQuietHalfHour_data() {
    QTest::addColumn<int>("upMinutes");  // the accepted retry's life until the next refusal
    QTest::addColumn<bool>("lostFirst"); // lost (1006), and the reconnection is refused
    QTest::addColumn<int>("nextWaitS");
    QTest::newRow("refused again after 29 minutes up") << 29 << false << 600;
    QTest::newRow("refused again after 30 minutes up") << 30 << false << 300;
    QTest::newRow("lost after 10 minutes, reconnection refused") << 10 << true << 600;
    QTest::newRow("lost after 40 minutes, reconnection refused") << 40 << true << 300;
}

void TestBroadcastConnection::refusalsStartOverAfterQuietHalfHour() {
    QFETCH(int, upMinutes);
    QFETCH(bool, lostFirst);
    QFETCH(int, nextWaitS);
    FeedRig rig;
    rig.connectNow();
    // The first refusal sets the series going. Its 5 minutes are then waited out, and the retry is
    // accepted.
    rig.factory.last().close(4001, QStringLiteral("refused"));
    QCOMPARE(rig.connectingIn, QList<int>{300});
    rig.scheduler.advance(300000);
    FakeSocketPeer &retry = rig.factory.last();
    retry.establish();
    // Kept busy, so that its own line tests never end it.
    for (int minute = 0; minute < upMinutes; ++minute) {
        // One message a minute stays well inside the 120 s activity time-out.
        rig.scheduler.advance(60000);
        retry.receive(pongFrame);
    }
    QCOMPARE(rig.state(), QStringLiteral("connected"));
    if (lostFirst) {
        // The loss leads to the ordinary 1 s wait; the refusal comes on the socket opened after
        // it, in place of its handshake.
        retry.drop();
        rig.scheduler.advance(1000);
        rig.factory.last().open();
        rig.factory.last().receive(errorFrame("4001"));
    } else {
        retry.close(4001, QStringLiteral("refused"));
    }
    QCOMPARE(rig.state(), QStringLiteral("disconnected"));
    QCOMPARE(rig.connectingIn.last(), nextWaitS);
}

// A disconnect asked for by the caller differs from a refusal, though both show `disconnected`: no
// retry is planned. Four hours exceed the longest refusal wait of 30 minutes, and the empty
// scheduler shows that nothing is left to fire later.
void TestBroadcastConnection::disconnectIsForGood() {
    FeedRig rig;
    rig.connectNow();
    rig.connection->disconnect();
    QCOMPARE(rig.state(), QStringLiteral("disconnected"));
    rig.network.goOnline();
    rig.scheduler.advance(4 * 3600 * 1000);
    QCOMPARE(rig.factory.count(), 1);
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

void TestBroadcastConnection::onlineWhileUnavailableRestartsAttempts() {
    FeedRig rig;
    rig.connection->connect();
    rig.factory.last().error();
    // The second attempt starts at 15 s with a time-out of 30 s, so without the network signal the
    // third would come at 45 s.
    rig.scheduler.advance(15000);
    rig.factory.last().error();
    rig.scheduler.advance(5000);
    QCOMPARE(rig.state(), QStringLiteral("unavailable"));
    QCOMPARE(rig.factory.count(), 2);

    // At 20 s the signal replaces that wait with a new start: a socket at once and the state back
    // to `connecting`.
    rig.network.goOnline();
    rig.scheduler.flush();
    QCOMPARE(rig.state(), QStringLiteral("connecting"));
    QCOMPARE(rig.factory.count(), 3);
    QCOMPARE(rig.states.last(), QStringLiteral("unavailable>connecting@20000"));
    rig.factory.last().error();
    // Fresh unavailable timer and attempt time-outs from 15 s again.
    advanceTo(rig.scheduler, 29999);
    QCOMPARE(rig.state(), QStringLiteral("connecting"));
    rig.scheduler.advance(1);
    QCOMPARE(rig.state(), QStringLiteral("unavailable"));
    // The new series counts from 20 s: the next socket comes 15 s later, at 35 s, and the one
    // after it 30 s later, at 65 s.
    advanceTo(rig.scheduler, 34999);
    QCOMPARE(rig.factory.count(), 3);
    rig.scheduler.advance(1);
    QCOMPARE(rig.factory.count(), 4);
    rig.factory.last().error();
    advanceTo(rig.scheduler, 64999);
    QCOMPARE(rig.factory.count(), 4);
    rig.scheduler.advance(1);
    QCOMPARE(rig.factory.count(), 5);
}

void TestBroadcastConnection::onlineInOtherStatesDoesNothing() {
    FeedRig rig;
    rig.network.goOnline(); // initialized
    rig.scheduler.flush();
    // The network signal does not start a connection that nobody has asked to connect.
    QCOMPARE(rig.factory.count(), 0);
    rig.connectNow();
    rig.network.goOnline(); // connected
    rig.scheduler.advance(1000);
    QCOMPARE(rig.factory.count(), 1);
    QVERIFY(rig.factory.last().live());
    // Coming online does not even test an established line with a ping, unlike going offline.
    QCOMPARE(rig.factory.last().sent.size(), 0);
}

// Going offline does not end an established connection, since the signal may be wrong. It sends a
// ping at once instead of waiting for the activity time-out, and the usual 30 s for an answer
// decide.
void TestBroadcastConnection::offlineWhileConnectedTestsTheLine() {
    FeedRig rig;
    rig.connection->connect();
    rig.network.goOffline(); // nothing established: nothing happens
    rig.factory.last().establish();
    rig.scheduler.advance(10000);
    FakeSocketPeer &peer = rig.factory.last();
    QCOMPARE(peer.sent.size(), 0);
    rig.network.goOffline();
    rig.scheduler.flush();
    QCOMPARE(peer.sent, QStringList{pingFrame});
    rig.network.goOffline(); // the running test answers for both
    // The second signal neither sends another ping nor restarts the 30 s: the time-out still comes
    // 30 s after the first one.
    rig.scheduler.advance(29999);
    QCOMPARE(peer.sent, QStringList{pingFrame});
    QCOMPARE(rig.state(), QStringLiteral("connected"));
    rig.scheduler.advance(1);
    QCOMPARE(rig.state(), QStringLiteral("connecting"));
}

// An event sent too early is refused, not kept for later: nothing is written after the handshake,
// even after 10 s. An open socket alone does not count as ready.
void TestBroadcastConnection::sendBeforeHandshake() {
    FeedRig rig;
    QVERIFY(!rig.connection->sendEvent(QStringLiteral("early"), QJsonObject{}));
    rig.connection->connect();
    rig.factory.last().open();
    QVERIFY(!rig.connection->sendEvent(QStringLiteral("early"), QJsonObject{}));
    rig.factory.last().establish();
    rig.scheduler.advance(10000);
    QCOMPARE(rig.factory.last().sent.size(), 0);
}

void TestBroadcastConnection::sendOrderAndDropAfterClose() {
    FeedRig rig;
    rig.connectNow();
    FakeSocketPeer &first = rig.factory.last();
    QVERIFY(rig.connection->sendEvent(QStringLiteral("a"), QJsonObject{{"n", 1}}));
    QVERIFY(rig.connection->sendEvent(QStringLiteral("b"), QJsonObject{{"n", 2}},
                                      QStringLiteral("panel.42")));
    QCOMPARE(first.sent.size(), 0); // never inside the caller's call
    rig.scheduler.flush();
    // Compared as text, so the order of the members is part of the check: event, data, then
    // channel. A QJsonObject written out whole would sort its keys and put the channel first.
    QCOMPARE(first.sent, (QStringList{R"({"event":"a","data":{"n":1}})",
                                      R"({"event":"b","data":{"n":2},"channel":"panel.42"})"}));

    // True means that the event was taken, not that it was written. The socket drops before the
    // next turn, so `c` is lost: it goes out on neither socket.
    QVERIFY(rig.connection->sendEvent(QStringLiteral("c"), QJsonObject{}));
    first.drop();
    rig.scheduler.advance(1000);
    rig.factory.last().establish();
    rig.scheduler.advance(1000);
    QCOMPARE(first.sent.size(), 2);
    QCOMPARE(rig.factory.last().sent.size(), 0);
}

// A frame that cannot be parsed is reported but does not restart the activity timer. The ping
// still comes at 30 s, 10 s after the bad frame at 20; a valid message would have moved it to 50
// s.
void TestBroadcastConnection::parseErrorIsNoSignOfLife() {
    FeedRig rig;
    rig.connectNow(30);
    FakeSocketPeer &peer = rig.factory.last();
    rig.scheduler.advance(20000);
    peer.receive(QStringLiteral("}{ not json"));
    QCOMPARE(rig.errors, QStringList{"MessageParseError"});
    QVERIFY(rig.messages.isEmpty());
    verifyPingAfter(rig, peer, 10000);
    QCOMPARE(rig.state(), QStringLiteral("connected"));
}

// `isMessage` is true where the frame is an object whose event is a text. The other rows must
// reach no message listener, and none of the frames may end the connection.
void TestBroadcastConnection::oddFramesNeverHurt_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("isMessage");
    QTest::newRow("array") << "[]" << false;
    QTest::newRow("number") << "5" << false;
    QTest::newRow("event a number") << R"({"event":5})" << false;
    QTest::newRow("event null") << R"({"event":null,"data":{}})" << false;
    // Opens 100000 arrays and closes none, so a parser that follows each level by recursion
    // without a limit could exhaust the stack.
    QTest::newRow("deep nesting") << QString(100000, QLatin1Char('[')) << false;
    // A lone surrogate has no valid UTF-8 form, so this text cannot be converted faithfully before
    // parsing.
    QTest::newRow("invalid UTF-16") << QString(QChar(0xD800)) + QStringLiteral("{}") << false;
    QTest::newRow("huge data") << QStringLiteral(R"({"event":"x","data":")") +
                                      QString(4 * 1024 * 1024, QLatin1Char('a')) +
                                      QStringLiteral(R"("})")
                               << true;
    QTest::newRow("pusher:error without object")
        << R"({"event":"pusher:error","data":"oops"})" << true;
    // Before the handshake a time-out of 0 is a fault. On an established connection the same frame
    // is an ordinary message and changes no state.
    QTest::newRow("second handshake") << establishedFrame("0") << true;
    QTest::newRow("ping with odd data") << R"({"event":"pusher:ping","data":[1,{}]})" << true;
    QTest::newRow("channel message without data")
        << R"({"event":"TicketCalled","channel":"p"})" << true;
}

void TestBroadcastConnection::oddFramesNeverHurt() {
    QFETCH(QString, frame);
    QFETCH(bool, isMessage);
    FeedRig rig;
    rig.connectNow();
    rig.factory.last().receive(frame);
    rig.scheduler.advance(1000);
    // The handshake taken by connectNow() is not passed to message listeners, so a count of 1 is
    // the frame under test.
    QCOMPARE(rig.messages.size(), isMessage ? 1 : 0);
    QCOMPARE(rig.state(), QStringLiteral("connected"));
    QCOMPARE(rig.factory.count(), 1);
    QVERIFY(rig.factory.last().live());
}

// Without any way to open sockets the state becomes `failed` inside connect(), skipping
// `connecting`. It is final here: no timer is left, and the network signal does not bring another
// try.
void TestBroadcastConnection::noFacilityFails() {
    FeedRig rig;
    rig.factory.setAvailable(false);
    rig.connection->connect();
    QCOMPARE(rig.state(), QStringLiteral("failed"));
    QCOMPARE(rig.states, QStringList{"initialized>failed@0"});
    rig.network.goOnline();
    rig.scheduler.advance(100000);
    QCOMPARE(rig.factory.count(), 0);
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

// Binding does not replay the current state: a listener added after connect() hears nothing until
// the next change, so it has to read state() for itself.
void TestBroadcastConnection::lateListenerSeesCurrentState() {
    FeedRig rig;
    rig.connection->connect();
    QStringList seen;
    const auto id = rig.connection->onStateChange([&](ConnectionState, ConnectionState current) {
        seen.append(connectionStateName(current));
    });
    QCOMPARE(rig.connection->state(), ConnectionState::Connecting);
    QVERIFY(seen.isEmpty());
    rig.factory.last().establish();
    QCOMPARE(seen, QStringList{"connected"});
    QVERIFY(rig.connection->unbind(id));
    // The second unbind finds nothing and says so. The drop that follows causes another state
    // change, which the removed listener must not hear.
    QVERIFY(!rig.connection->unbind(id));
    rig.factory.last().drop();
    rig.scheduler.advance(1000);
    QCOMPARE(seen, QStringList{"connected"});
}

// For one change the general listener is called first, then the one bound to the new state, and
// the others stay silent.
void TestBroadcastConnection::enteredListenersHearOnlyTheirState() {
    FeedRig rig;
    QStringList heard;
    rig.connection->onStateChange([&](ConnectionState previous, ConnectionState current) {
        heard.append(connectionStateName(previous) + QLatin1Char('>') +
                     connectionStateName(current));
    });
    for (ConnectionState state : allStates) {
        // `state` is captured by value because each listener has to keep its own; the rest is
        // shared by reference.
        rig.connection->onEntered(state, [&, state] {
            QString entry = connectionStateName(state);
            // The socket id has to be set before the listeners run, or this entry would lack the
            // `7.7`.
            if (state == ConnectionState::Connected)
                entry += QLatin1Char(' ') + rig.connection->socketId();
            heard.append(entry);
        });
    }
    rig.connection->connect();
    // Reaches `unavailable` at 10 s while the first socket, with a time-out of 15 s, can still
    // accept the handshake.
    rig.scheduler.advance(10000);
    rig.factory.last().establish(QStringLiteral("7.7"));
    rig.scheduler.flush();
    rig.factory.last().close(4001, QStringLiteral("over quota"));
    rig.scheduler.flush();
    QCOMPARE(heard, (QStringList{"initialized>connecting", "connecting", "connecting>unavailable",
                                 "unavailable", "unavailable>connected", "connected 7.7",
                                 "connected>disconnected", "disconnected"}));
}

// An exception from one listener goes to the scheduler's error handler. It must not stop the next
// listener, nor leave the connection half way through its change of state.
void TestBroadcastConnection::listenerFailureEndsOnlyItself() {
    FeedRig rig;
    int failures = 0;
    rig.scheduler.setErrorHandler([&](std::exception_ptr) { ++failures; });
    QStringList order;
    rig.connection->onEntered(ConnectionState::Connected, [&] {
        order.append("first");
        throw std::runtime_error("listener failure");
    });
    rig.connection->onEntered(ConnectionState::Connected,
                              [&] { order.append("second " + rig.connection->socketId()); });
    rig.connectNow();
    QCOMPARE(order, (QStringList{"first", "second 1.1"}));
    QCOMPARE(failures, 1);
    QCOMPARE(rig.state(), QStringLiteral("connected"));
}

void TestBroadcastConnection::serviceStartsOnceAndTearsDownSilently() {
    ManualScheduler scheduler;
    FakeWebSocketFactory factory;
    FakeNetworkMonitor network;
    int calls = 0;
    {
        BroadcastService service(scheduler, factory, network, FeedRig::testSettings());
        QVERIFY(!service.started());
        QVERIFY(!service.connection() && !service.feed());
        QCOMPARE(factory.count(), 0);
        service.start();
        QVERIFY(service.started());
        BroadcastConnection &connection = *service.connection();
        CallFeed &feed = *service.feed();
        // A second start() must change nothing: same connection, same feed, still one socket.
        service.start();
        QCOMPARE(service.connection(), &connection);
        QCOMPARE(service.feed(), &feed);
        QCOMPARE(connection.state(), ConnectionState::Connecting);
        QCOMPARE(factory.count(), 1);
        feed.channel(QStringLiteral("panel.42"))
            .listen(QStringLiteral(".TicketCalled"), [&](const QJsonValue &) { ++calls; });
        connection.onStateChange([&](ConnectionState, ConnectionState) { ++calls; });
        factory.last().establish();
        scheduler.advance(1000);
        // The one call is the change to `connected`; no event has been sent to the channel yet.
        QCOMPARE(calls, 1);
        calls = 0;
        QVERIFY(network.hasHandler());
    }
    QCOMPARE(scheduler.pendingCount(), 0);
    QVERIFY(factory.last().destroyed);
    QVERIFY(!network.hasHandler());
    // A late frame and five more minutes try to wake what is gone: a remaining listener would
    // raise `calls`, a remaining timer could open a second socket.
    factory.last().receive(
        QStringLiteral(R"({"event":"TicketCalled","channel":"panel.42","data":{}})"));
    scheduler.advance(300000);
    QCOMPARE(calls, 0);
    QCOMPARE(factory.count(), 1);
}

// The close code is chosen so that the named event occurs: 4001 refuses, which raises both `error`
// and `disconnected`; 1006 leads to a wait and so to `connecting_in`. With 4100 the error comes
// before a back-off that must then not be planned. 0 stands for a faulty handshake.
void TestBroadcastConnection::listenerMayDestroyConnection_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("closeCode");
    for (const char *event : {"state_change", "connected", "message", "error", "disconnected"})
        QTest::newRow(event) << event << 4001;
    QTest::newRow("connecting_in") << "connecting_in" << 1006;
    QTest::newRow("error before back-off") << "error" << 4100;
    QTest::newRow("error at handshake") << "error" << 0;
}

// A listener may end the connection from inside its own call, so the connection must not touch
// itself once a listener has returned, unless it has made sure that it still exists.
void TestBroadcastConnection::listenerMayDestroyConnection() {
    QFETCH(QString, event);
    QFETCH(int, closeCode);
    FeedRig rig;
    bool destroyed = false;
    QVERIFY(bindByName(*rig.connection, event, [&] {
        // The line after the reset still uses the lambda's captures, so the running listener has
        // to outlive the connection it was bound to.
        rig.connection.reset();
        destroyed = true;
    }));
    rig.connection->connect();
    // A state_change listener ends it before any socket is opened.
    if (rig.factory.count() > 0) {
        FakeSocketPeer &peer = rig.factory.last();
        if (closeCode == 0) {
            peer.open();
            peer.receive(establishedFrame("0"));
        } else {
            peer.establish();
            // In some rows the connection is already gone here. The peer goes on receiving and
            // closing all the same, and that must reach nobody.
            peer.receive(textDataFrame("TicketCalled", "panel.42", "{}"));
            peer.close(closeCode, QStringLiteral("bye"));
        }
    }
    // Long enough for the 1 s back-off and for the 10 s and 15 s timers of a connection attempt to
    // show themselves, had any survived.
    rig.scheduler.advance(60000);
    QVERIFY(destroyed);
    QVERIFY(!rig.connection);
    QCOMPARE(rig.scheduler.pendingCount(), 0);
    QCOMPARE(rig.factory.liveCount(), 0);
}

// Needs no GUI, since sockets, network and clock are all fakes.
QTEST_GUILESS_MAIN(TestBroadcastConnection)
#include "tst_broadcastconnection.moc"
