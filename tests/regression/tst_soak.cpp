#include "testing/soak/soakrun.h"

#include <QTest>

using namespace zentrova::bench;

// The soak run, shortened: every call is shown and spoken once, and after hundreds of calls and
// every kind of reconnection nothing is left bound, armed or held beyond the running channel.
class TstSoak : public QObject {
    Q_OBJECT

private slots:
    void shortRun_data() {
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("updates");
        QTest::addColumn<int>("reconnections");
        QTest::newRow("calls only") << 200 << 0 << 0;
        QTest::newRow("mixed") << 600 << 120 << 30;
        QTest::newRow("a reconnection after every call") << 60 << 60 << 60;
    }

    void shortRun() {
        QFETCH(int, calls);
        QFETCH(int, updates);
        QFETCH(int, reconnections);
        const SoakReport r = runSoak(SoakOptions{calls, updates, reconnections});
        QCOMPARE(r.callsSent, qint64(calls));
        QCOMPARE(r.callsShown, qint64(calls));
        QCOMPARE(r.sentences, qint64(calls));
        QCOMPARE(r.interruptions, 0);
        QCOMPARE(r.statusUpdatesSent, updates);
        QCOMPARE(r.reconnections, reconnections);
        QCOMPARE(r.socketsOpened, reconnections + 1);
        QCOMPARE(r.channels, 1);
        QCOMPARE(r.handlers, expectedHandlers);
        QCOMPARE(r.listeners, expectedListeners);
        QCOMPARE(r.pendingTimers, expectedPendingTimers);
        QCOMPARE(r.sockets, 1);
        QCOMPARE(r.httpPending, 0);
        QCOMPARE(r.pendingTimersAfterTeardown, 0);
    }
};

QTEST_GUILESS_MAIN(TstSoak)
#include "tst_soak.moc"
