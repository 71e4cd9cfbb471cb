#include "host/supervisor.h"
#include "testing/manualscheduler.h"

#include <QSignalSpy>
#include <QTest>

using namespace zentrova;

namespace {

class FakeProcess final : public SupervisedProcess {
    Q_OBJECT
public:
    void start() override { ++starts; }
    void end(bool crashed, int exitCode) { emit ended(crashed, exitCode); }
    int starts = 0;
};

} // namespace

class TestSupervisor : public QObject {
    Q_OBJECT
private slots:
    void endings_data();
    void endings();
    void restartWaitsTheDelay();
    void everyCrashIsFollowedByOneStart();
    void closedAfterRestartsEnds();
    void noStartAfterTheSupervisorGoes();
};

void TestSupervisor::endings_data() {
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("restarted");
    QTest::newRow("closed on purpose") << false << 0 << false;
    QTest::newRow("ended with an error") << false << 1 << true;
    QTest::newRow("negative code") << false << -1 << true;
    // An unhandled exception on Windows: the exception code is the exit code.
    QTest::newRow("access violation") << false << int(0xC0000005) << true;
    QTest::newRow("crashed") << true << 0 << true;
    QTest::newRow("never started") << true << -1 << true;
}

void TestSupervisor::endings() {
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(bool, restarted);
    ManualScheduler scheduler;
    FakeProcess process;
    Supervisor supervisor(process, scheduler);
    QSignalSpy finished(&supervisor, &Supervisor::finished);
    supervisor.start();
    QCOMPARE(process.starts, 1);

    process.end(crashed, exitCode);
    scheduler.advance(Supervisor::restartDelayMs);
    QCOMPARE(process.starts, restarted ? 2 : 1);
    QCOMPARE(supervisor.restarts(), restarted ? 1 : 0);
    QCOMPARE(finished.size(), restarted ? 0 : 1);
    QCOMPARE(Supervisor::restartsAfter(crashed, exitCode), restarted);
}

void TestSupervisor::restartWaitsTheDelay() {
    ManualScheduler scheduler;
    FakeProcess process;
    Supervisor supervisor(process, scheduler);
    supervisor.start();
    process.end(true, 0);
    scheduler.advance(Supervisor::restartDelayMs - 1);
    QCOMPARE(process.starts, 1);
    scheduler.advance(1);
    QCOMPARE(process.starts, 2);
    // Nothing more until it ends again.
    scheduler.advance(10 * Supervisor::restartDelayMs);
    QCOMPARE(process.starts, 2);
}

void TestSupervisor::everyCrashIsFollowedByOneStart() {
    ManualScheduler scheduler;
    FakeProcess process;
    Supervisor supervisor(process, scheduler);
    supervisor.start();
    for (int i = 1; i <= 5; ++i) {
        process.end(false, 3);
        scheduler.advance(Supervisor::restartDelayMs);
        QCOMPARE(process.starts, 1 + i);
    }
    QCOMPARE(supervisor.restarts(), 5);
    // Two reports of one end (a crash reported twice) still start it once.
    process.end(true, 0);
    process.end(true, 0);
    scheduler.advance(Supervisor::restartDelayMs);
    QCOMPARE(process.starts, 7);
}

void TestSupervisor::closedAfterRestartsEnds() {
    ManualScheduler scheduler;
    FakeProcess process;
    Supervisor supervisor(process, scheduler);
    QSignalSpy finished(&supervisor, &Supervisor::finished);
    supervisor.start();
    process.end(true, 0);
    scheduler.advance(Supervisor::restartDelayMs);
    process.end(false, 0);
    QCOMPARE(finished.size(), 1);
    scheduler.advance(10 * Supervisor::restartDelayMs);
    QCOMPARE(process.starts, 2);
}

void TestSupervisor::noStartAfterTheSupervisorGoes() {
    ManualScheduler scheduler;
    FakeProcess process;
    {
        Supervisor supervisor(process, scheduler);
        supervisor.start();
        process.end(true, 0);
    }
    scheduler.advance(Supervisor::restartDelayMs);
    QCOMPARE(process.starts, 1);
}

QTEST_GUILESS_MAIN(TestSupervisor)
#include "tst_supervisor.moc"
