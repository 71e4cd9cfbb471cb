#include "notifysocket.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

using zentrova::test::NotifySocket;

// The shipped program as systemd starts it under the user units: it reports ready once its
// window has shown a frame, then keeps the watchdog fed from its event loop.
class TestProgramNotify : public QObject {
    Q_OBJECT
private slots:
    void readyAfterTheFirstFrameThenTheWatchdogIsFed();
};

void TestProgramNotify::readyAfterTheFirstFrameThenTheWatchdogIsFed() {
    NotifySocket socket;
    QVERIFY(socket.isBound());
    QTemporaryDir config; // no stored token: the token entry screen, and no network
    QVERIFY(config.isValid());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(socket.path()));
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("1000000")); // fed every 500 ms
    env.remove(QStringLiteral("WATCHDOG_PID"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess panel;
    panel.setProcessEnvironment(env);
    panel.setProcessChannelMode(QProcess::ForwardedChannels);
    panel.start(QStringLiteral(ZENTROVA_PANEL_EXE), {});
    QVERIFY(panel.waitForStarted());

    QSocketNotifier readable(socket.fd(), QSocketNotifier::Read);
    QSignalSpy arrived(&readable, &QSocketNotifier::activated);
    QList<QByteArray> datagrams;
    const auto seen = [&](const char *what) { return datagrams.count(QByteArray(what)); };
    // Real I/O: the program's start-up and its first frame, on a shared machine.
    const QDeadlineTimer deadline(60000);
    while (!(seen("READY=1") >= 1 && seen("WATCHDOG=1") >= 2) &&
           panel.state() == QProcess::Running && !deadline.hasExpired() &&
           arrived.wait(int(qMax<qint64>(1, deadline.remainingTime()))))
        datagrams += socket.take();
    panel.kill();
    panel.waitForFinished();
    datagrams += socket.take();

    QCOMPARE(seen("READY=1"), 1);
    QVERIFY2(seen("WATCHDOG=1") >= 2, datagrams.join(' ').constData());
    for (const QByteArray &d : datagrams)
        QVERIFY2(d == "READY=1" || d == "WATCHDOG=1", d.constData());
}

QTEST_GUILESS_MAIN(TestProgramNotify)
#include "tst_programnotify.moc"
