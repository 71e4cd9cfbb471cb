// The heartbeat of the established socket in virtual time: when a ping goes out, when the line
// is declared dead, and how a ping delay learnt meanwhile moves the next ping.
#include "feed/heartbeat.h"
#include "testing/manualscheduler.h"

#include <QList>
#include <QTest>

#include <optional>

using namespace zentrova;

namespace {

// The ceiling on the silence the heartbeat waits out before a ping: a server value of 600000 is
// cut down to 120000.
constexpr qint64 maxActivityTimeoutMs = 120000;
// How long a ping may stay unanswered: one sent at 30000 and met with silence ends the line at
// 60000.
constexpr qint64 pongTimeoutMs = 30000;

// A heartbeat on a virtual clock that notes when it pinged and when it gave the line up.
struct Rig {
    ManualScheduler scheduler;
    QList<qint64> pings;
    QList<qint64> deaths;
    // Declared last because the callbacks read the scheduler and append to the lists: members are
    // built in this order and destroyed in reverse. The callbacks hold `this`, so a Rig must stay
    // where it was built.
    Heartbeat heartbeat{scheduler,
                        maxActivityTimeoutMs,
                        pongTimeoutMs,
                        {[this] { pings.append(scheduler.nowMs()); },
                         [this] { deaths.append(scheduler.nowMs()); }}};

    // Turns an absolute time into the step the scheduler takes, so `at` must not lie before the
    // present.
    void advanceTo(qint64 at) { scheduler.advance(at - scheduler.nowMs()); }
};

// The data columns are plain ints, so a negative number stands for "no delay"; 0 would still be a
// real delay.
std::optional<qint64> delay(int ms) {
    return ms < 0 ? std::nullopt : std::optional<qint64>(ms);
}

} // namespace

class TestHeartbeat : public QObject {
    Q_OBJECT

private slots:
    void activityTimeout_data();
    void activityTimeout();
    void pongWait_data();
    void pongWait();
    void learntDelayMovesTheNextPing_data();
    void learntDelayMovesTheNextPing();
    void stopEndsEverything();
};

// The expected wait is the smallest of the server's value, the ceiling and the learnt delay: 30000
// with a learnt 50000 stays 30000.
void TestHeartbeat::activityTimeout_data() {
    QTest::addColumn<int>("serverMs");
    QTest::addColumn<int>("pingDelayMs"); // -1: none learnt
    QTest::addColumn<int>("pingAfterMs");
    QTest::newRow("the server's") << 30000 << -1 << 30000;
    QTest::newRow("capped by the ceiling") << 600000 << -1 << 120000;
    QTest::newRow("a shorter learnt delay") << 120000 << 20000 << 20000;
    QTest::newRow("a longer learnt delay") << 30000 << 50000 << 30000;
}

void TestHeartbeat::activityTimeout() {
    QFETCH(int, serverMs);
    QFETCH(int, pingDelayMs);
    QFETCH(int, pingAfterMs);
    Rig rig;
    // Starting at 1000 instead of 0 shows that the silence counts from start() and not from the
    // clock's zero: the 20000 row pings at 21000.
    rig.scheduler.advance(1000);
    rig.heartbeat.start(serverMs, delay(pingDelayMs));
    QCOMPARE(rig.heartbeat.activityTimeoutMs(), qint64(pingAfterMs));
    // Stopping one millisecond short and then adding it pins the ping to its exact instant.
    rig.scheduler.advance(pingAfterMs - 1);
    QVERIFY(rig.pings.isEmpty());
    rig.scheduler.advance(1);
    QCOMPARE(rig.pings, QList<qint64>{1000 + pingAfterMs});
    QVERIFY(rig.heartbeat.testing());
}

void TestHeartbeat::pongWait_data() {
    QTest::addColumn<int>("answerAfterMs"); // after the ping; -1: silence
    QTest::newRow("answered at once") << 0;
    // One below pongTimeoutMs: with the ping at 30000, an answer at 59999 still saves the line.
    QTest::newRow("answered at the last moment") << 29999;
    QTest::newRow("silence") << -1;
}

void TestHeartbeat::pongWait() {
    QFETCH(int, answerAfterMs);
    Rig rig;
    rig.heartbeat.start(30000, std::nullopt);
    rig.advanceTo(30000);
    QCOMPARE(rig.pings.size(), 1);
    if (answerAfterMs < 0) {
        rig.scheduler.advance(pongTimeoutMs - 1);
        QVERIFY(rig.deaths.isEmpty());
        rig.scheduler.advance(1);
        QCOMPARE(rig.deaths, QList<qint64>{60000});
        QVERIFY(!rig.heartbeat.testing());
        QCOMPARE(rig.scheduler.pendingCount(), 0); // nothing more until told
        return;
    }
    rig.scheduler.advance(answerAfterMs);
    rig.heartbeat.alive();
    QVERIFY(!rig.heartbeat.testing());
    // The silence counts again from the answer.
    const qint64 answeredAt = rig.scheduler.nowMs();
    // An answer at 59999 puts the next ping at 89999, not at 60000 as a fixed 30000 rhythm would.
    rig.advanceTo(answeredAt + 30000 - 1);
    QCOMPARE(rig.pings.size(), 1);
    QVERIFY(rig.deaths.isEmpty());
    rig.scheduler.advance(1);
    // The outer parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(rig.pings, (QList<qint64>{30000, answeredAt + 30000}));
}

void TestHeartbeat::learntDelayMovesTheNextPing_data() {
    QTest::addColumn<int>("serverMs");
    QTest::addColumn<int>("learnAtMs");
    QTest::addColumn<int>("pingDelayMs"); // -1: forgotten
    QTest::addColumn<int>("pingAtMs");
    QTest::addColumn<int>("deathAtMs"); // the line stays silent throughout
    // The delay counts from the start of the silence at 0, not from 50000 when it is learnt, so
    // the ping falls at 80000 and not at 130000.
    QTest::newRow("shorter, still ahead") << 120000 << 50000 << 80000 << 80000 << 110000;
    QTest::newRow("shorter, already past: at once") << 120000 << 50000 << 30000 << 50000 << 80000;
    QTest::newRow("forgotten") << 120000 << 50000 << -1 << 120000 << 150000;
    // The ping went out at 30000. Learning a delay at 40000 neither sends a second ping nor
    // restarts the wait for the answer, so death stays at 60000.
    QTest::newRow("during a line test: the test goes on")
        << 30000 << 40000 << 10000 << 30000 << 60000;
}

void TestHeartbeat::learntDelayMovesTheNextPing() {
    QFETCH(int, serverMs);
    QFETCH(int, learnAtMs);
    QFETCH(int, pingDelayMs);
    QFETCH(int, pingAtMs);
    QFETCH(int, deathAtMs);
    Rig rig;
    rig.heartbeat.start(serverMs, std::nullopt);
    rig.advanceTo(learnAtMs);
    rig.heartbeat.learnt(delay(pingDelayMs));
    // One long step covers both ping and death. The exact times hold only because each callback
    // sees the clock at its own due time: 80000 for the ping in the first row, not 110000.
    rig.advanceTo(deathAtMs);
    QCOMPARE(rig.pings, QList<qint64>{pingAtMs});
    QCOMPARE(rig.deaths, QList<qint64>{deathAtMs});
}

void TestHeartbeat::stopEndsEverything() {
    Rig rig;
    rig.heartbeat.start(30000, std::nullopt);
    rig.scheduler.advance(30000);
    QVERIFY(rig.heartbeat.testing());
    // Stopped in the middle of a line test, when the wait for the answer is what is pending.
    rig.heartbeat.stop();
    QVERIFY(!rig.heartbeat.testing());
    QCOMPARE(rig.scheduler.pendingCount(), 0);
    rig.scheduler.advance(600000);
    QCOMPARE(rig.pings.size(), 1);
    QVERIFY(rig.deaths.isEmpty());
}

QTEST_GUILESS_MAIN(TestHeartbeat)
#include "tst_heartbeat.moc"
