#include "feedrig.h"

#include <QTest>

using namespace zentrova;
using namespace zentrova::test;

namespace {

// How the panel learns that the machine woke up.
enum class Wake { Logind, ClockJump };

void wake(FeedRig &rig, Wake how, qint64 sleptMs) {
    if (how == Wake::Logind) {
        // The monotonic clock stands still while suspended; logind says so on resuming.
        rig.network.resume();
        rig.scheduler.flush();
    } else {
        rig.scheduler.suspend(sleptMs);
    }
}

} // namespace

Q_DECLARE_METATYPE(Wake)

class TestConnectionWake : public QObject {
    Q_OBJECT
private slots:
    void resumedWhileConnectedTestsTheLine_data();
    void resumedWhileConnectedTestsTheLine();
    void resumedWhileUnavailableTriesAtOnce_data();
    void resumedWhileUnavailableTriesAtOnce();
    void shortStallIsNoJump();
    void resumedAfterRefusalWaits();
    void secondConnectionKeepsHearing();
};

void TestConnectionWake::resumedWhileConnectedTestsTheLine_data() {
    QTest::addColumn<Wake>("how");
    QTest::newRow("logind PrepareForSleep(false)") << Wake::Logind;
    QTest::newRow("clock jump of an hour") << Wake::ClockJump;
}

void TestConnectionWake::resumedWhileConnectedTestsTheLine() {
    QFETCH(Wake, how);
    FeedRig rig;
    rig.connectNow();
    rig.scheduler.advance(100000);
    FakeSocketPeer &peer = rig.factory.last();
    wake(rig, how, 3600000);
    // One line test at once, however many timers fell due while asleep.
    QCOMPARE(peer.sent, QStringList{pingFrame});
    const qint64 testedAt = rig.scheduler.nowMs();
    rig.scheduler.advance(29999);
    QCOMPARE(rig.state(), QStringLiteral("connected"));
    rig.scheduler.advance(1);
    // The socket died in the sleep: a new one at once.
    QCOMPARE(rig.states.last(), QStringLiteral("connected>connecting@%1").arg(testedAt + 30000));
    QCOMPARE(rig.factory.count(), 2);
    QCOMPARE(peer.sent, QStringList{pingFrame});
}

void TestConnectionWake::resumedWhileUnavailableTriesAtOnce_data() {
    resumedWhileConnectedTestsTheLine_data();
}

void TestConnectionWake::resumedWhileUnavailableTriesAtOnce() {
    QFETCH(Wake, how);
    FeedRig rig;
    rig.connection->connect();
    rig.factory.last().error();
    rig.scheduler.advance(12000);
    QCOMPARE(rig.state(), QStringLiteral("unavailable"));
    // Asleep in the middle of the wait for the next attempt (due at 15 s).
    wake(rig, how, 600000);
    QCOMPARE(rig.state(), QStringLiteral("connecting"));
    // One fresh attempt, not the stale one as well.
    QCOMPARE(rig.factory.count(), 2);
    rig.factory.last().establish();
    QCOMPARE(rig.state(), QStringLiteral("connected"));
}

void TestConnectionWake::shortStallIsNoJump() {
    FeedRig rig;
    rig.connectNow(30);
    FakeSocketPeer &peer = rig.factory.last();
    rig.scheduler.advance(20000);
    // The line test was due at 30 s and runs 14999 ms late: itself, not a jump.
    rig.scheduler.suspend(24999);
    QCOMPARE(peer.sent, QStringList{pingFrame});
    // The pong wait counts from the late test.
    rig.scheduler.advance(29999);
    QCOMPARE(rig.state(), QStringLiteral("connected"));
    rig.scheduler.advance(1);
    QCOMPARE(rig.state(), QStringLiteral("connecting"));
}

void TestConnectionWake::resumedAfterRefusalWaits() {
    FeedRig rig;
    rig.connectNow();
    rig.factory.last().close(4001, QStringLiteral("refused"));
    QCOMPARE(rig.state(), QStringLiteral("disconnected"));
    rig.network.resume();
    rig.scheduler.flush();
    // A refusal is not asked again sooner for a wake-up.
    QCOMPARE(rig.factory.count(), 1);
    QCOMPARE(rig.state(), QStringLiteral("disconnected"));
}

void TestConnectionWake::secondConnectionKeepsHearing() {
    ManualScheduler scheduler;
    FakeWebSocketFactory factory;
    FakeNetworkMonitor network;
    auto first = std::make_unique<BroadcastConnection>(scheduler, factory, network,
                                                       FeedRig::testSettings(), [] { return 0.5; });
    BroadcastConnection second(scheduler, factory, network, FeedRig::testSettings(),
                               [] { return 0.5; });
    first->connect();
    second.connect();
    QCOMPARE(network.listenerCount(), 2);
    factory.peer(1).establish();
    scheduler.flush();
    first.reset();
    QCOMPARE(network.listenerCount(), 1);
    network.goOffline();
    scheduler.flush();
    QCOMPARE(factory.peer(1).sent, QStringList{pingFrame});
    network.resume();
    scheduler.suspend(Scheduler::clockJumpMs + 200000);
    // The running line test answers for both.
    QCOMPARE(factory.peer(1).sent, QStringList{pingFrame});
}

QTEST_APPLESS_MAIN(TestConnectionWake)
#include "tst_connectionwake.moc"
