#include "host/servicekeepalive.h"
#include "host/servicenotifier.h"
#include "testing/manualscheduler.h"

#include <QTest>

#include <memory>

using namespace zentrova;

namespace {

struct FakeNotifier final : ServiceNotifier {
    qint64 watchdogUsec() const override { return usec; }
    void ready() override { log << QStringLiteral("ready@%1").arg(scheduler->nowMs()); }
    void keepAlive() override { log << QStringLiteral("alive@%1").arg(scheduler->nowMs()); }
    qint64 usec = 0;
    const ManualScheduler *scheduler = nullptr;
    QStringList log;
};

// A watched thread: the nth ping is answered delays[n] ms later in virtual time (the last delay
// holds for every later ping), or never for a negative delay: a thread stuck in a library.
struct FakeThread {
    ManualScheduler *scheduler = nullptr;
    QList<int> delays;
    QList<qint64> pingedAtMs;

    ThreadPing ping() {
        return [this](std::function<void()> answered) {
            const int delay = delays.value(pingedAtMs.size(), delays.isEmpty() ? 0 : delays.last());
            pingedAtMs << scheduler->nowMs();
            if (delay >= 0)
                scheduler->singleShot(delay, std::move(answered));
        };
    }
};

struct Fixture {
    explicit Fixture(qint64 watchdogUsec) {
        notifier.usec = watchdogUsec;
        notifier.scheduler = &scheduler;
        keepAlive = std::make_unique<ServiceKeepAlive>(scheduler, notifier);
    }
    ManualScheduler scheduler;
    FakeNotifier notifier;
    std::unique_ptr<ServiceKeepAlive> keepAlive;
};

} // namespace

class TestServiceKeepAlive : public QObject {
    Q_OBJECT
private slots:
    void periodIsHalfTheWatchdogInterval_data();
    void periodIsHalfTheWatchdogInterval();
    void watchdogIsFedAtHalfItsInterval_data();
    void watchdogIsFedAtHalfItsInterval();
    void readyIsToldOnceWhenTheWindowShows();
    void nothingIsArmedWithoutAWatchdog();
    void feedingEndsWithTheKeepAlive();
    void watchdogFedWhileWatchedThreadsAnswer_data();
    void watchdogFedWhileWatchedThreadsAnswer();
    void everyWatchedThreadMustAnswer();
};

void TestServiceKeepAlive::periodIsHalfTheWatchdogInterval_data() {
    QTest::addColumn<qint64>("usec");
    QTest::addColumn<qint64>("periodMs");
    QTest::newRow("30 s") << qint64(30'000'000) << qint64(15'000);
    QTest::newRow("3 min") << qint64(180'000'000) << qint64(90'000);
    QTest::newRow("1 s") << qint64(1'000'000) << qint64(500);
    QTest::newRow("an odd microsecond count rounds down") << qint64(3'001) << qint64(1);
    QTest::newRow("under 2 ms: at least 1 ms") << qint64(1'999) << qint64(1);
    QTest::newRow("1 us") << qint64(1) << qint64(1);
    QTest::newRow("no watchdog") << qint64(0) << qint64(0);
    QTest::newRow("negative") << qint64(-5) << qint64(0);
}

void TestServiceKeepAlive::periodIsHalfTheWatchdogInterval() {
    QFETCH(qint64, usec);
    QFETCH(qint64, periodMs);
    QCOMPARE(ServiceKeepAlive::periodMs(usec), periodMs);
}

void TestServiceKeepAlive::watchdogIsFedAtHalfItsInterval_data() {
    QTest::addColumn<qint64>("usec");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("30 s watchdog, just before the first feed")
        << qint64(30'000'000) << qint64(14'999) << QStringList{};
    QTest::newRow("30 s watchdog, first feed")
        << qint64(30'000'000) << qint64(15'000) << QStringList{"alive@15000"};
    QTest::newRow("30 s watchdog, a minute")
        << qint64(30'000'000) << qint64(60'000)
        << QStringList{"alive@15000", "alive@30000", "alive@45000", "alive@60000"};
    QTest::newRow("3 s watchdog") << qint64(3'000'000) << qint64(4'500)
                                  << QStringList{"alive@1500", "alive@3000", "alive@4500"};
    QTest::newRow("no watchdog, an hour") << qint64(0) << qint64(3'600'000) << QStringList{};
}

void TestServiceKeepAlive::watchdogIsFedAtHalfItsInterval() {
    QFETCH(qint64, usec);
    QFETCH(qint64, elapsedMs);
    QFETCH(QStringList, log);
    Fixture f(usec);
    f.scheduler.advance(elapsedMs);
    QCOMPARE(f.notifier.log, log);
}

void TestServiceKeepAlive::readyIsToldOnceWhenTheWindowShows() {
    Fixture f(30'000'000);
    f.scheduler.advance(20'000); // a slow start: fed meanwhile, not ready yet
    QCOMPARE(f.notifier.log, QStringList{"alive@15000"});
    QVERIFY(!f.keepAlive->readySent());
    f.keepAlive->windowShown();
    f.scheduler.advance(5'000);
    f.keepAlive->windowShown(); // every later frame changes nothing
    f.scheduler.advance(10'000);
    QCOMPARE(f.notifier.log, (QStringList{"alive@15000", "ready@20000", "alive@30000"}));
    QVERIFY(f.keepAlive->readySent());
}

void TestServiceKeepAlive::nothingIsArmedWithoutAWatchdog() {
    Fixture f(0);
    QCOMPARE(f.scheduler.pendingCount(), 0);
    f.keepAlive->windowShown(); // ready is still told: the manager may wait for it unwatched
    QCOMPARE(f.notifier.log, QStringList{"ready@0"});
}

void TestServiceKeepAlive::feedingEndsWithTheKeepAlive() {
    Fixture f(30'000'000);
    QCOMPARE(f.scheduler.pendingCount(), 1);
    f.keepAlive.reset();
    QCOMPARE(f.scheduler.pendingCount(), 0);
    f.scheduler.advance(60'000);
    QVERIFY(f.notifier.log.isEmpty());
}

void TestServiceKeepAlive::watchdogFedWhileWatchedThreadsAnswer_data() {
    QTest::addColumn<qint64>("usec");
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QList<qint64>>("pingedAtMs");
    QTest::addColumn<qint64>("boundMs");
    const QList<qint64> everyFeeding{15000, 30000, 45000, 60000};
    const qint64 bound = ServiceKeepAlive::kAnswerBoundMs;
    QTest::newRow("answers at once")
        << qint64(30'000'000) << QList<int>{0} << qint64(60'000)
        << QStringList{"alive@15000", "alive@30000", "alive@45000", "alive@60000"} << everyFeeding
        << bound;
    QTest::newRow("answers at the bound: a stall of a few seconds passes")
        << qint64(30'000'000) << QList<int>{10000} << qint64(60'000)
        << QStringList{"alive@15000", "alive@30000", "alive@45000", "alive@60000"} << everyFeeding
        << bound;
    QTest::newRow("answers 1 ms late once, then recovers")
        << qint64(30'000'000) << QList<int>{10001, 0} << qint64(60'000)
        << QStringList{"alive@15000", "alive@45000", "alive@60000"} << everyFeeding << bound;
    QTest::newRow("never answers: fed no more, pinged once")
        << qint64(30'000'000) << QList<int>{-1} << qint64(120'000) << QStringList{"alive@15000"}
        << QList<qint64>{15000} << bound;
    QTest::newRow("stuck for 25 s, then recovers")
        << qint64(30'000'000) << QList<int>{25000, 0} << qint64(75'000)
        << QStringList{"alive@15000", "alive@60000", "alive@75000"}
        << QList<qint64>{15000, 45000, 60000, 75000} << bound;
    // Feedings closer together than the bound: an unanswered ping counts only once it is older.
    QTest::newRow("4 s watchdog, never answers: fed until the ping is 10 s old")
        << qint64(4'000'000) << QList<int>{-1} << qint64(20'000)
        << QStringList{"alive@2000", "alive@4000",  "alive@6000",
                       "alive@8000", "alive@10000", "alive@12000"}
        << QList<qint64>{2000} << bound;
    QTest::newRow("4 s watchdog, answers 11 s late")
        << qint64(4'000'000) << QList<int>{11000, 0} << qint64(18'000)
        << QStringList{"alive@2000",  "alive@4000",  "alive@6000",  "alive@8000",
                       "alive@10000", "alive@12000", "alive@16000", "alive@18000"}
        << QList<qint64>{2000, 14000, 16000, 18000} << bound;
    QTest::newRow("a thread given a longer bound: 25 s passes")
        << qint64(30'000'000) << QList<int>{25000, 0} << qint64(75'000)
        << QStringList{"alive@15000", "alive@30000", "alive@45000", "alive@60000", "alive@75000"}
        << QList<qint64>{15000, 45000, 60000, 75000} << qint64(30000);
}

void TestServiceKeepAlive::watchdogFedWhileWatchedThreadsAnswer() {
    QFETCH(qint64, usec);
    QFETCH(QList<int>, delays);
    QFETCH(qint64, elapsedMs);
    QFETCH(QStringList, log);
    QFETCH(QList<qint64>, pingedAtMs);
    QFETCH(qint64, boundMs);
    Fixture f(usec);
    FakeThread thread{&f.scheduler, delays, {}};
    f.keepAlive->watchThread(QStringLiteral("watched"), thread.ping(), boundMs);
    f.scheduler.advance(elapsedMs);
    QCOMPARE(f.notifier.log, log);
    QCOMPARE(thread.pingedAtMs, pingedAtMs);
}

void TestServiceKeepAlive::everyWatchedThreadMustAnswer() {
    Fixture f(30'000'000);
    FakeThread audio{&f.scheduler, {0}, {}};
    FakeThread speech{&f.scheduler, {0, -1}, {}}; // stuck from its second ping on
    f.keepAlive->watchThread(QStringLiteral("audio"), audio.ping());
    f.keepAlive->watchThread(QStringLiteral("speech"), speech.ping());
    f.scheduler.advance(60'000);
    QCOMPARE(f.notifier.log, (QStringList{"alive@15000", "alive@30000"}));
    QCOMPARE(audio.pingedAtMs, (QList<qint64>{15000, 30000, 45000, 60000}));
    QCOMPARE(speech.pingedAtMs, (QList<qint64>{15000, 30000}));
}

QTEST_GUILESS_MAIN(TestServiceKeepAlive)
#include "tst_servicekeepalive.moc"
