/*
 * Checks how the waits between connection attempts grow when sockets keep ending soon after they
 * open, on a clock the tests move by hand. One test feeds lifetimes and close codes straight into
 * ReconnectPacing; the others run a whole connection against fake peers. There endSocket brings
 * the newest peer to a chosen state, lets it live and ends it, and verifyNextSocketAfter moves the
 * clock and counts the sockets opened. The two must alternate, because endSocket acts on the
 * latest socket.
 */
#include "feedrig.h"

#include "feed/callfeed.h"

#include <QTest>

using namespace zentrova;
using namespace zentrova::test;

namespace {

// The frame is compared as text, so the order of its keys matters too.
QString subscribeFrame(const QString &channel) {
    return QStringLiteral(R"({"event":"pusher:subscribe","data":{"auth":"","channel":"%1"}})")
        .arg(channel);
}

// How the server ends each socket, `lifeMs` after it opened.
enum class Ending { DropAfterHandshake, DropBeforeHandshake, Close4200, Error4200, Close4100 };

void endSocket(FeedRig &rig, Ending ending, qint64 lifeMs) {
    // Taken before the clock moves, so the ending reaches this very socket.
    FakeSocketPeer &peer = rig.factory.last();
    switch (ending) {
    case Ending::DropAfterHandshake:
    case Ending::Close4200:
    case Ending::Close4100:
        peer.establish();
        break;
    case Ending::DropBeforeHandshake:
    case Ending::Error4200:
        peer.open();
        break;
    }
    // The peer opened at the current instant, so this advance is the socket's exact lifetime.
    rig.scheduler.advance(lifeMs);
    switch (ending) {
    case Ending::DropAfterHandshake:
    case Ending::DropBeforeHandshake:
        peer.drop();
        break;
    case Ending::Close4200:
        peer.close(4200, QStringLiteral("reconnect"));
        break;
    case Ending::Close4100:
        peer.close(4100, QStringLiteral("over capacity"));
        break;
    case Ending::Error4200:
        // The peer sends only the error and does not close; moving on to a new socket is up to the
        // connection.
        peer.receive(QStringLiteral(R"({"event":"pusher:error","data":{"code":4200}})"));
        break;
    }
}

// The next socket opens exactly `waitMs` from now, not a millisecond sooner.
void verifyNextSocketAfter(FeedRig &rig, qint64 waitMs) {
    const int sockets = rig.factory.count();
    if (waitMs > 0) {
        rig.scheduler.advance(waitMs - 1);
        QCOMPARE(rig.factory.count(), sockets);
        rig.scheduler.advance(1);
    } else {
        // Runs what is due now without moving the clock, so a wait of 0 means within the same
        // instant.
        rig.scheduler.flush();
    }
    QCOMPARE(rig.factory.count(), sockets + 1);
}

} // namespace

// Makes Ending usable as a test data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Ending)

class TestReconnectStorm : public QObject {
    Q_OBJECT
private slots:
    void pacingRule_data();
    void pacingRule();
    void shortLivedSocketsSpreadOut_data();
    void shortLivedSocketsSpreadOut();
    void settledSocketStartsOver_data();
    void settledSocketStartsOver();
    void pacedWaitShowsConnectingAndYieldsToOnline();
    void soundServerServedWithin40s();
};

// The three lists of a row run in parallel: entry i holds the lifetime and code of one socket and
// the wait expected after it.
void TestReconnectStorm::pacingRule_data() {
    QTest::addColumn<QList<qint64>>("lifetimesMs");
    QTest::addColumn<QList<int>>("codes");      // 0: none
    QTest::addColumn<QList<qint64>>("waitsMs"); // -1: the usual wait
    QTest::newRow("two short-lived sockets are tolerated")
        << QList<qint64>{300, 300} << QList<int>{0, 0} << QList<qint64>{-1, -1};
    // The third socket gives 1000 and each later one doubles it: the seventh gives 16000, and the
    // eighth would give 32000 but is held at 30000.
    QTest::newRow("from the third on the waits double up to 30 s")
        << QList<qint64>{300, 300, 300, 300, 300, 300, 300, 300, 300}
        << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0}
        << QList<qint64>{-1, -1, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    // The socket of 10000 ms clears the count and is not counted itself, so two more are tolerated
    // before 1000 comes back.
    QTest::newRow("9999 ms is short-lived, 10000 ms starts over")
        << QList<qint64>{9999, 9999, 9999, 10000, 9999, 9999, 9999}
        << QList<int>{0, 0, 0, 0, 0, 0, 0} << QList<qint64>{-1, -1, 1000, -1, -1, -1, 1000};
    // Codes 4299 and 4250 count like 4200. With another code, 30000 ms would already start over,
    // as the next row shows for 4100.
    QTest::newRow("a 4200 close before 60 s counts whatever the lifetime")
        << QList<qint64>{30000, 30000, 30000, 59999} << QList<int>{4200, 4299, 4250, 4200}
        << QList<qint64>{-1, -1, 1000, 2000};
    QTest::newRow("a medium socket ended otherwise starts over")
        << QList<qint64>{300, 300, 300, 300, 59999, 300, 300, 300}
        << QList<int>{0, 0, 0, 0, 4100, 0, 0, 0}
        << QList<qint64>{-1, -1, 1000, 2000, -1, -1, -1, 1000};
    QTest::newRow("a socket that lived 60 s starts over")
        << QList<qint64>{300, 300, 300, 300, 60000, 300, 300, 300}
        << QList<int>{0, 0, 0, 0, 0, 0, 0, 0}
        << QList<qint64>{-1, -1, 1000, 2000, -1, -1, -1, 1000};
    // Ten minutes of life clear the three sockets before it; a fourth in a row would have given
    // 2000.
    QTest::newRow("a 4200 after a settled socket is the first of a row")
        << QList<qint64>{300, 300, 300, 600000} << QList<int>{0, 0, 0, 4200}
        << QList<qint64>{-1, -1, 1000, -1};
    // Faults far apart among healthy sockets are no storm, whatever their codes.
    QTest::newRow("drop, 4200, 4100, 1001 every 20 s")
        << QList<qint64>{20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000}
        << QList<int>{0, 4200, 4100, 1001, 0, 4200, 4100, 1001}
        << QList<qint64>{-1, -1, -1, -1, -1, -1, -1, -1};
}

void TestReconnectStorm::pacingRule() {
    QFETCH(QList<qint64>, lifetimesMs);
    QFETCH(QList<int>, codes);
    QFETCH(QList<qint64>, waitsMs);
    // 0.5 is the middle of the spread, so the waits come out as round numbers. One object serves
    // the whole row, because it carries the count from socket to socket.
    ReconnectPacing pacing(ReconnectPacing::Policy{}, [] { return 0.5; });
    for (int i = 0; i < lifetimesMs.size(); ++i) {
        const std::optional<int> code =
            codes.at(i) == 0 ? std::nullopt : std::optional<int>(codes.at(i));
        const std::optional<qint64> wait = pacing.socketEnded(lifetimesMs.at(i), code);
        QCOMPARE(wait.value_or(-1), waitsMs.at(i));
    }
}

void TestReconnectStorm::shortLivedSocketsSpreadOut_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<double>("unit"); // what the random source gives
    QTest::addColumn<QList<qint64>>("waitsMs");
    QTest::newRow("balancer drops 300 ms after the handshake")
        << Ending::DropAfterHandshake << 0.5
        << QList<qint64>{1000, 1000, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    QTest::newRow("balancer drops 300 ms after opening, no handshake")
        << Ending::DropBeforeHandshake << 0.5
        << QList<qint64>{1000, 1000, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    QTest::newRow("4100 over and over")
        << Ending::Close4100 << 0.5 << QList<qint64>{1000, 1000, 1000, 2000, 4000};
    // The usual wait after a 4200 is none at all, so the first two reconnects are immediate. From
    // the third on the paced waits apply as for any other ending.
    QTest::newRow("close 4200 over and over")
        << Ending::Close4200 << 0.5 << QList<qint64>{0, 0, 1000, 2000, 4000, 8000};
    QTest::newRow("pusher:error 4200 over and over")
        << Ending::Error4200 << 0.5 << QList<qint64>{0, 0, 1000, 2000, 4000, 8000};
    // At 0.0 a paced wait shrinks to 0.8 of its value, 1000 to 800 and 30000 to 24000. The two
    // tolerated waits of 1000 are not spread.
    QTest::newRow("spread: the lowest end")
        << Ending::DropAfterHandshake << 0.0
        << QList<qint64>{1000, 1000, 800, 1600, 3200, 6400, 12800, 24000, 24000};
    // At 1.0 the factor is 1.2. The spread comes after the 30 s limit, so the longest wait is
    // 36000.
    QTest::newRow("spread: the highest end")
        << Ending::DropAfterHandshake << 1.0
        << QList<qint64>{1000, 1000, 1200, 2400, 4800, 9600, 19200, 36000, 36000};
}

void TestReconnectStorm::shortLivedSocketsSpreadOut() {
    QFETCH(Ending, ending);
    QFETCH(double, unit);
    QFETCH(QList<qint64>, waitsMs);
    FeedRig rig;
    // Set before connecting, so that every wait of the run draws on it.
    rig.random = [unit] { return unit; };
    rig.connection->connect();
    for (qint64 wait : waitsMs) {
        endSocket(rig, ending, 300);
        verifyNextSocketAfter(rig, wait);
    }
    // The server is sound again: the next handshake is accepted.
    rig.factory.last().establish();
    QCOMPARE(rig.state(), QStringLiteral("connected"));
}

void TestReconnectStorm::settledSocketStartsOver_data() {
    QTest::addColumn<qint64>("lifeMs");
    QTest::addColumn<int>("code"); // 0: dropped
    QTest::addColumn<qint64>("waitMs");
    // The rows sit one millisecond either side of two limits: 10 s for a plain drop and 60 s for a
    // 4200.
    QTest::newRow("dropped after 9999 ms: the storm's wait holds")
        << qint64(9999) << 0 << qint64(30000);
    QTest::newRow("dropped after 10 s: the usual 1 s") << qint64(10000) << 0 << qint64(1000);
    QTest::newRow("4200 after 59999 ms: the storm's wait holds")
        << qint64(59999) << 4200 << qint64(30000);
    QTest::newRow("4200 after 60 s: at once") << qint64(60000) << 4200 << qint64(0);
}

void TestReconnectStorm::settledSocketStartsOver() {
    QFETCH(qint64, lifeMs);
    QFETCH(int, code);
    QFETCH(qint64, waitMs);
    FeedRig rig;
    rig.connection->connect();
    // Eight short sockets bring the wait to its 30 s ceiling, so a storm that still holds is easy
    // to tell from the usual 1 s or 0.
    for (qint64 wait : {1000, 1000, 1000, 2000, 4000, 8000, 16000, 30000}) {
        endSocket(rig, Ending::DropAfterHandshake, 300);
        verifyNextSocketAfter(rig, wait);
    }
    FakeSocketPeer &lasting = rig.factory.last();
    lasting.establish();
    // Kept busy, so that its own line tests never end it.
    for (qint64 lived = 0; lived < lifeMs; lived += 20000) {
        // The last step is cut to fit: 59999 ms is lived as 20000, 20000 and 19999, so the
        // lifetime is exact.
        rig.scheduler.advance(std::min<qint64>(20000, lifeMs - lived));
        lasting.receive(pongFrame);
    }
    if (code == 0)
        lasting.drop();
    else
        lasting.close(code, QStringLiteral("reconnect"));
    verifyNextSocketAfter(rig, waitMs);
}

void TestReconnectStorm::pacedWaitShowsConnectingAndYieldsToOnline() {
    FeedRig rig;
    rig.connection->connect();
    for (int i = 0; i < 2; ++i) {
        endSocket(rig, Ending::DropAfterHandshake, 300);
        // Tolerated: the state holds for the usual second.
        QCOMPARE(rig.state(), QStringLiteral("connected"));
        rig.scheduler.advance(1000);
    }
    // These are the third to fifth short sockets. The state must change at the very time of the
    // drop, and the advance then jumps to the next timer, which opens the following socket.
    for (int i = 0; i < 3; ++i) {
        endSocket(rig, Ending::DropAfterHandshake, 300);
        QCOMPARE(rig.states.last(),
                 QStringLiteral("connected>connecting@%1").arg(rig.scheduler.nowMs()));
        rig.scheduler.advance(rig.scheduler.nextDueInMs());
    }
    // Announced in whole seconds: two tolerated waits of 1, then the paced 1, 2 and 4.
    QCOMPARE(rig.connectingIn, (QList<int>{1, 1, 1, 2, 4}));
    endSocket(rig, Ending::DropAfterHandshake, 300);
    QCOMPARE(rig.connectingIn.last(), 8);
    // The system says the network is back: no reason to wait out the 8 s.
    const int sockets = rig.factory.count();
    rig.scheduler.advance(2000);
    rig.network.goOnline();
    // The clock stands still here with 6 s of the wait left, so the new socket can only come from
    // the network's return.
    rig.scheduler.flush();
    QCOMPARE(rig.factory.count(), sockets + 1);
}

void TestReconnectStorm::soundServerServedWithin40s() {
    FeedRig rig;
    rig.random = [] { return 0.999999; }; // the longest waits the spread allows
    CallFeed feed(*rig.connection, rig.scheduler);
    rig.connection->connect();
    // Requested once, yet the subscription is expected on the last socket, so the feed has to send
    // it again after a reconnect.
    feed.channel(QStringLiteral("panel.7"));
    // The empty check comes first because last needs an element. The loop ends once a wait of 36
    // s, the 30 s ceiling with its spread, has been announced.
    while (rig.connectingIn.isEmpty() || rig.connectingIn.last() < 36) {
        endSocket(rig, Ending::DropAfterHandshake, 300);
        rig.scheduler.advance(rig.scheduler.nextDueInMs());
    }
    // The longest wait has just begun when the server becomes sound.
    endSocket(rig, Ending::DropAfterHandshake, 300);
    const qint64 soundAt = rig.scheduler.nowMs();
    QCOMPARE(rig.scheduler.nextDueInMs(), qint64(36000));
    rig.scheduler.advance(36000);
    FakeSocketPeer &peer = rig.factory.last();
    peer.establish();
    rig.scheduler.flush();
    QCOMPARE(peer.sent, QStringList{subscribeFrame(QStringLiteral("panel.7"))});
    // 36 s go to the wait, which leaves 4 s of the 40 for the handshake and the subscription; the
    // fake peer takes no time for them.
    QVERIFY(rig.scheduler.nowMs() - soundAt <= 40000);
}

// Clock and sockets are fakes, so no application object or event loop is needed.
QTEST_APPLESS_MAIN(TestReconnectStorm)
#include "tst_reconnectstorm.moc"
