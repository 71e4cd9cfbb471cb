/*
 * Pins down the order, timing and error rules of the schedulers and of the lifetime guard. Most
 * tests arm work on a ManualScheduler, move its virtual clock with advance or suspend, and then
 * read what the callbacks wrote into captured locals, so times compare exactly and nothing waits.
 * One test repeats the basic ordering on QtScheduler in real time, where only a lower bound on the
 * elapsed time can be checked.
 */
#include "common/lifetime.h"
#include "common/qtscheduler.h"
#include "testing/manualscheduler.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace zentrova;

class TestScheduler : public QObject {
    Q_OBJECT
private slots:
    void timersRunInTimeOrderThenArmingOrder();
    void repeatingTimerKeepsItsRhythmAndCancelsFromInside();
    void postedTasksRunBeforeLaterTimersAndInOrder();
    void cancelledWorkNeverRuns();
    void advanceStopsExactlyAtTheTarget();
    void exceptionsReachTheErrorHandler_data();
    void exceptionsReachTheErrorHandler();
    void lifetimeDropsCallbacksOfAGoneOwner();
    void lifetimeWatchTellsWhetherTheOwnerSurvived();
    void qtSchedulerRunsPostedTasksAndTimersInOrder();
    void clockJumpRule_data();
    void clockJumpRule();
    void suspendReportsOneClockJump_data();
    void suspendReportsOneClockJump();
};

// The rule the running program applies to each timer as it fires.
void TestScheduler::clockJumpRule_data() {
    QTest::addColumn<qint64>("dueMs");
    QTest::addColumn<qint64>("firedMs");
    QTest::addColumn<qint64>("lastJumpMs");
    QTest::addColumn<bool>("jump");
    // A last jump of -1 lies before every due time in the table, so it cannot hide a new jump.
    QTest::newRow("on time") << qint64(1000) << qint64(1002) << qint64(-1) << false;
    QTest::newRow("a stall short of the threshold")
        << qint64(1000) << qint64(15999) << qint64(-1) << false;
    // 16000 - 1000 = 15000 ms late, and the threshold itself counts; the row above is late by
    // 14999 and does not.
    QTest::newRow("late by the threshold") << qint64(1000) << qint64(16000) << qint64(-1) << true;
    QTest::newRow("an hour asleep") << qint64(1000) << qint64(3601000) << qint64(-1) << true;
    // This timer was due at 2000, before the jump noticed at 3601000, so its lateness belongs to
    // the sleep already reported.
    QTest::newRow("another timer of the same sleep")
        << qint64(2000) << qint64(3601005) << qint64(3601000) << false;
    // Due at 3700000, after the last jump, and late by 3600000: a second sleep, reported on its
    // own.
    QTest::newRow("a later sleep") << qint64(3700000) << qint64(7300000) << qint64(3601000) << true;
}

void TestScheduler::clockJumpRule() {
    QFETCH(qint64, dueMs);
    QFETCH(qint64, firedMs);
    QFETCH(qint64, lastJumpMs);
    QFETCH(bool, jump);
    QCOMPARE(Scheduler::isNewClockJump(dueMs, firedMs, lastJumpMs), jump);
}

void TestScheduler::suspendReportsOneClockJump_data() {
    QTest::addColumn<QList<qint64>>("timersMs");
    QTest::addColumn<qint64>("sleptMs");
    QTest::addColumn<QList<qint64>>("jumps"); // how late, as reported
    QTest::newRow("late by the threshold")
        << QList<qint64>{1000} << qint64(16000) << QList<qint64>{15000};
    QTest::newRow("a millisecond short of it")
        << QList<qint64>{1000} << qint64(15999) << QList<qint64>{};
    // Lateness is measured when a timer fires, so a sleep with no timer armed goes unreported.
    QTest::newRow("nothing armed, nothing notices")
        << QList<qint64>{} << qint64(3600000) << QList<qint64>{};
    // The first timer reports 3600000 - 1000 = 3599000. The other two are also late by more than
    // the threshold, but they were due before that jump was noticed.
    QTest::newRow("many late timers, one jump")
        << QList<qint64>{1000, 2000, 500000} << qint64(3600000) << QList<qint64>{3599000};
}

void TestScheduler::suspendReportsOneClockJump() {
    QFETCH(QList<qint64>, timersMs);
    QFETCH(qint64, sleptMs);
    QFETCH(QList<qint64>, jumps);
    ManualScheduler s;
    QList<qint64> reported;
    QStringList order;
    s.onClockJump([&](qint64 late) {
        reported << late;
        order << QStringLiteral("jump");
    });
    for (qint64 ms : timersMs)
        s.singleShot(ms, [&order, ms] { order << QString::number(ms); });
    // The clock leaps to the end of the sleep in one step, so timers fire late, whereas advance
    // fires each at its due time.
    s.suspend(sleptMs);
    QCOMPARE(reported, jumps);
    QCOMPARE(s.nowMs(), sleptMs);
    // Every timer ran, late, after the jump was told.
    QCOMPARE(order.size(), timersMs.size() + jumps.size());
    // first() needs a non-empty list, and the row without timers leaves the log empty.
    if (!jumps.isEmpty())
        QCOMPARE(order.first(), QStringLiteral("jump"));
    QCOMPARE(s.pendingCount(), 0);
}

void TestScheduler::timersRunInTimeOrderThenArmingOrder() {
    ManualScheduler s;
    QStringList order;
    s.singleShot(300, [&] { order << "c300"; });
    s.singleShot(100, [&] { order << "a100"; });
    s.singleShot(100, [&] { order << "b100"; });
    s.singleShot(0, [&] { order << "zero"; });
    // One millisecond short of the last timer, to show that it does not fire early.
    s.advance(299);
    // The zero timer was armed last but is due first; the two timers at 100 tie and keep their
    // arming order.
    QCOMPARE(order, (QStringList{"zero", "a100", "b100"}));
    s.advance(1);
    QCOMPARE(order.last(), QStringLiteral("c300"));
    QCOMPARE(s.pendingCount(), 0);
}

void TestScheduler::repeatingTimerKeepsItsRhythmAndCancelsFromInside() {
    ManualScheduler s;
    QList<qint64> ticks;
    // Declared before the call so that the callback can capture it by reference. It is read on the
    // third tick, long after repeating has returned the real id; a copy would still hold 0.
    Scheduler::TaskId id = 0;
    id = s.repeating(20000, [&] {
        ticks << s.nowMs();
        if (ticks.size() == 3)
            s.cancel(id);
    });
    // The first tick comes after a full interval, not when the timer is armed.
    s.advance(19999);
    QVERIFY(ticks.isEmpty());
    // The clock ends at 219999, room for ten ticks, so the three recorded ones prove that the
    // cancel took effect.
    s.advance(200000);
    QCOMPARE(ticks, (QList<qint64>{20000, 40000, 60000}));
    QCOMPARE(s.pendingCount(), 0);
}

void TestScheduler::postedTasksRunBeforeLaterTimersAndInOrder() {
    ManualScheduler s;
    QStringList order;
    s.post([&] {
        order << "p1";
        s.post([&] { order << "p3"; }); // posted from a task: still before the timer
    });
    s.post([&] { order << "p2"; });
    s.singleShot(5, [&] {
        order << "t5";
        s.post([&] { order << "after-t5"; });
    });
    s.singleShot(6, [&] { order << "t6"; });
    // p1 posts p3 while p2 is already queued, so p3 runs third. The task posted at 5 ms likewise
    // runs before the clock moves on to the timer at 6.
    s.advance(10);
    QCOMPARE(order, (QStringList{"p1", "p2", "p3", "t5", "after-t5", "t6"}));
}

void TestScheduler::cancelledWorkNeverRuns() {
    ManualScheduler s;
    int ran = 0;
    const auto posted = s.post([&] { ++ran; });
    const auto timer = s.singleShot(10, [&] { ++ran; });
    const auto rep = s.repeating(10, [&] { ++ran; });
    s.cancel(posted);
    s.cancel(timer);
    s.cancel(rep);
    // Neither id comes from a call above; cancelling an unknown id must have no effect.
    s.cancel(0);
    s.cancel(9999);
    s.advance(100);
    QCOMPARE(ran, 0);
    QCOMPARE(s.pendingCount(), 0);
}

void TestScheduler::advanceStopsExactlyAtTheTarget() {
    ManualScheduler s;
    bool fired = false;
    // Starting at 500 separates delay from due time: the timer is due at 10500, while nextDueInMs
    // still says 10000.
    s.advance(500);
    s.singleShot(10000, [&] { fired = true; });
    QCOMPARE(s.nextDueInMs(), 10000);
    s.advance(9999);
    QVERIFY(!fired);
    QCOMPARE(s.nowMs(), 10499);
    s.advance(1);
    QVERIFY(fired);
    // With nothing armed the answer is -1, which cannot be mistaken for work due now (0).
    QCOMPARE(s.nextDueInMs(), -1);
}

void TestScheduler::exceptionsReachTheErrorHandler_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("posted task") << 0;
    QTest::newRow("one-shot timer") << 1;
    QTest::newRow("repeating timer") << 2;
    QTest::newRow("dispatched callback") << 3;
}

void TestScheduler::exceptionsReachTheErrorHandler() {
    QFETCH(int, kind);
    ManualScheduler s;
    int caught = 0;
    QString what;
    s.setErrorHandler([&](std::exception_ptr e) {
        ++caught;
        // An exception_ptr cannot be read directly; it has to be rethrown and caught to get at the
        // message.
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            what = QString::fromUtf8(ex.what());
        }
    });
    auto thrower = [] { throw std::runtime_error("boom"); };
    bool laterRan = false;
    switch (kind) {
    case 0:
        s.post(thrower);
        break;
    case 1:
        s.singleShot(5, thrower);
        break;
    case 2:
        s.repeating(5, thrower);
        break;
    case 3:
        s.dispatch(thrower);
        break;
    }
    s.singleShot(50, [&] { laterRan = true; });
    // Long enough for the 5 ms timers to throw, too short for the later timer at 50.
    s.advance(7);
    QVERIFY(caught >= 1);
    QCOMPARE(what, QStringLiteral("boom"));
    // Reaches 107 ms. The repeating timer may throw again on the way, which is why the count above
    // is only a minimum.
    s.advance(100);
    QVERIFY2(laterRan, "a throwing callback must not stop later work");
}

void TestScheduler::lifetimeDropsCallbacksOfAGoneOwner() {
    int calls = 0;
    std::function<void(int)> callback;
    {
        Lifetime life;
        callback = life.guard([&](int n) { calls += n; });
        callback(2);
        life.reset();
        callback(5); // reset drops earlier callbacks
        // A fresh guard made after the reset is live again, so the call after the block tests the
        // end of the owner, not the reset.
        callback = life.guard([&](int n) { calls += n; });
    }
    callback(100); // owner gone
    // Only the first call counted: without the guard the sum would be 2 + 5 + 100 = 107.
    QCOMPARE(calls, 2);
}

void TestScheduler::lifetimeWatchTellsWhetherTheOwnerSurvived() {
    // Lives outside the block so that it can be asked after the Lifetime it watches has been
    // destroyed.
    std::optional<Lifetime::Watch> gone;
    {
        Lifetime life;
        const Lifetime::Watch before = life.watch();
        QVERIFY(before.alive());
        life.reset(); // as if the owner were gone
        QVERIFY(!before.alive());
        const Lifetime::Watch after = life.watch();
        QVERIFY(after.alive());
        gone = after;
    }
    QVERIFY(!gone->alive());
}

void TestScheduler::qtSchedulerRunsPostedTasksAndTimersInOrder() {
    QtScheduler s;
    QStringList order;
    bool done = false;
    const qint64 start = s.nowMs();
    s.singleShot(30, [&] {
        order << "t30";
        done = true;
    });
    // Due before the 30 ms timer, so if the cancel failed its entry would be in the log by the
    // time done is set.
    const auto cancelled = s.singleShot(10, [&] { order << "cancelled"; });
    s.post([&] { order << "p1"; });
    s.post([&] { order << "p2"; });
    s.cancel(cancelled);
    // Runs the event loop until done is set; the ten seconds are only the limit for a slow
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QCOMPARE(order, (QStringList{"p1", "p2", "t30"}));
    QVERIFY(s.nowMs() - start >= 30);
}

// Creates a QCoreApplication without a GUI, which Qt timers and the event loop need.
QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
