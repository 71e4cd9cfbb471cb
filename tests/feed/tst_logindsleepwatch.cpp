/*
 * Checks that a watch on logind's PrepareForSleep signal calls back on waking up and not on going
 * to sleep. One private bus daemon serves all the tests: the connection "login1" sends on it and
 * "panel" listens. Signals come in through the event loop, so a test sends its signals, then a
 * marker, and counts the calls once the marker has arrived. A last case hands the watch a
 * connection that does not exist.
 */
#include "feed/logindsleepwatch.h"

#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace zentrova;

namespace {

// A signal the test sends after the ones under test: the bus keeps one sender's order, so once
// it is in, so are they.
class Marker : public QObject {
    Q_OBJECT
signals:
    void arrived();
public slots:
    // A D-Bus subscription needs a slot and QSignalSpy needs a signal; this passes the one on to
    // the other.
    void seen() { emit arrived(); }
};

} // namespace

// logind's signal over a real D-Bus daemon of the test's own, where a connection of the test
// owns logind's name.
class TestLogindSleepWatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void onlyWakingUpCounts_data();
    void onlyWakingUpCounts();
    void noBusStaysSilent();

private:
    void sendPrepareForSleep(bool sleeping);

    QProcess m_daemon;
    // Set once from the daemon's first line of output; both named connections are opened with it.
    QString m_address;
};

void TestLogindSleepWatch::initTestCase() {
    // Without forking, the daemon stays the direct child that kill() reaches at the end. The
    // address goes to descriptor 1, standard output, where QProcess can read it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        QSKIP("no dbus-daemon on this machine");
    // Output may come in pieces, so this waits for a whole line. The ten seconds apply to each
    // wait, not to the loop as a whole.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000))
            QFAIL("dbus-daemon printed no address");
    }
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    QDBusConnection login = QDBusConnection::connectToBus(m_address, QStringLiteral("login1"));
    QVERIFY(login.isConnected());
    // The marker's subscription names this service as its sender, so the sending connection has to
    // own the name first.
    QVERIFY(login.registerService(QStringLiteral("org.freedesktop.login1")));
}

void TestLogindSleepWatch::cleanupTestCase() {
    // Named connections stay registered in Qt until they are dropped by name; both go before the
    // daemon they depend on is killed.
    QDBusConnection::disconnectFromBus(QStringLiteral("login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
    m_daemon.kill();
    m_daemon.waitForFinished(10000);
}

void TestLogindSleepWatch::sendPrepareForSleep(bool sleeping) {
    // The argument is true before a suspend and false after the wake-up, so the false ones are
    // what the test counts.
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    QVERIFY(QDBusConnection(QStringLiteral("login1")).send(signal));
}

void TestLogindSleepWatch::onlyWakingUpCounts_data() {
    QTest::addColumn<QList<bool>>("sleeping"); // PrepareForSleep's argument, in order
    QTest::addColumn<int>("resumed");
    QTest::newRow("a suspend and a wake-up") << QList<bool>{true, false} << 1;
    QTest::newRow("two wake-ups") << QList<bool>{true, false, true, false} << 2;
}

void TestLogindSleepWatch::onlyWakingUpCounts() {
    QFETCH(QList<bool>, sleeping);
    QFETCH(int, resumed);
    int calls = 0;
    // The second data row gets the "panel" connection that is already open, as Qt keeps one per
    // name.
    LogindSleepWatch watch([&] { ++calls; },
                           QDBusConnection::connectToBus(m_address, QStringLiteral("panel")));
    QVERIFY(watch.watching());
    Marker marker;
    QVERIFY(QDBusConnection(QStringLiteral("panel"))
                .connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/marker"),
                         QStringLiteral("test.Marker"), QStringLiteral("Done"), &marker,
                         SLOT(seen())));
    // The spy has to exist before the marker can arrive, or it would miss the signal.
    QSignalSpy arrived(&marker, &Marker::arrived);
    for (bool value : sleeping)
        sendPrepareForSleep(value);
    QVERIFY(QDBusConnection(QStringLiteral("login1"))
                .send(QDBusMessage::createSignal(QStringLiteral("/marker"),
                                                 QStringLiteral("test.Marker"),
                                                 QStringLiteral("Done"))));
    // Runs the event loop in which the signals are delivered; until then `calls` is still 0.
    QVERIFY(arrived.wait(10000));
    QCOMPARE(calls, resumed);
}

void TestLogindSleepWatch::noBusStaysSilent() {
    // A name never connected gives a disconnected QDBusConnection, so this needs no daemon.
    const LogindSleepWatch watch([] { QFAIL("called without a bus"); },
                                 QDBusConnection(QStringLiteral("no such bus")));
    QVERIFY(!watch.watching());
}

QTEST_GUILESS_MAIN(TestLogindSleepWatch)
#include "tst_logindsleepwatch.moc"
