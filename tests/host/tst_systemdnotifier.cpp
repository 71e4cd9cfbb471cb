#include "host/servicekeepalive.h"
#include "host/systemdnotifier.h"
#include "testing/manualscheduler.h"

#include "notifysocket.h"

#include <QTest>

#include <unistd.h>

using namespace zentrova;
using zentrova::test::NotifySocket;

namespace {

const char *const notifyVars[] = {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"};

} // namespace

class TestSystemdNotifier : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { init(); }
    void watchdogIntervalFromTheEnvironment_data();
    void watchdogIntervalFromTheEnvironment();
    void readyAndWatchdogReachTheNotifySocket();
    void startedByHandNothingIsArmed();
};

void TestSystemdNotifier::init() {
    for (const char *name : notifyVars)
        qunsetenv(name);
}

void TestSystemdNotifier::watchdogIntervalFromTheEnvironment_data() {
    QTest::addColumn<QByteArray>("usec"); // WATCHDOG_USEC, or empty for unset
    QTest::addColumn<QByteArray>("pid");  // WATCHDOG_PID: "self", another process, or unset
    QTest::addColumn<qint64>("expected");
    QTest::newRow("30 s for this process")
        << QByteArray("30000000") << QByteArray("self") << qint64(30'000'000);
    QTest::newRow("30 s, no process named")
        << QByteArray("30000000") << QByteArray() << qint64(30'000'000);
    QTest::newRow("another process's watchdog")
        << QByteArray("30000000") << QByteArray("1") << qint64(0);
    QTest::newRow("no watchdog") << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("zero") << QByteArray("0") << QByteArray("self") << qint64(0);
    QTest::newRow("not a number") << QByteArray("soon") << QByteArray("self") << qint64(0);
}

void TestSystemdNotifier::watchdogIntervalFromTheEnvironment() {
    QFETCH(QByteArray, usec);
    QFETCH(QByteArray, pid);
    QFETCH(qint64, expected);
    if (!usec.isEmpty())
        qputenv("WATCHDOG_USEC", usec);
    if (pid == "self")
        pid = QByteArray::number(qint64(::getpid()));
    if (!pid.isEmpty())
        qputenv("WATCHDOG_PID", pid);
    QCOMPARE(SystemdNotifier().watchdogUsec(), expected);
}

void TestSystemdNotifier::readyAndWatchdogReachTheNotifySocket() {
    NotifySocket socket;
    QVERIFY(socket.isBound());
    qputenv("NOTIFY_SOCKET", socket.path());
    qputenv("WATCHDOG_USEC", "4000000");
    qputenv("WATCHDOG_PID", QByteArray::number(qint64(::getpid())));

    ManualScheduler scheduler;
    SystemdNotifier notifier;
    ServiceKeepAlive keepAlive(scheduler, notifier);
    scheduler.advance(1'999);
    QCOMPARE(socket.take(), QList<QByteArray>{});
    scheduler.advance(1);
    QCOMPARE(socket.take(), QList<QByteArray>{"WATCHDOG=1"});
    keepAlive.windowShown();
    QCOMPARE(socket.take(), QList<QByteArray>{"READY=1"});
    scheduler.advance(4'000);
    QCOMPARE(socket.take(), (QList<QByteArray>{"WATCHDOG=1", "WATCHDOG=1"}));
}

void TestSystemdNotifier::startedByHandNothingIsArmed() {
    // No NOTIFY_SOCKET and no WATCHDOG_USEC, as from a terminal or the autostart entry.
    ManualScheduler scheduler;
    SystemdNotifier notifier;
    ServiceKeepAlive keepAlive(scheduler, notifier);
    QCOMPARE(scheduler.pendingCount(), 0);
    keepAlive.windowShown(); // tells no one, and returns
    QVERIFY(keepAlive.readySent());
}

QTEST_GUILESS_MAIN(TestSystemdNotifier)
#include "tst_systemdnotifier.moc"
