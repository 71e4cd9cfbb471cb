// The loading screen's "next attempt in N s": whole seconds counted down on virtual time through
// the retry schedule of a failing panel load, and gone once the load ends.
#include "controllerrig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace zentrova;
using namespace zentrova::test;

class TestRetryCountdown : public QObject {
    Q_OBJECT

private slots:
    // Every second of the schedule 2, 4, 8, 16, 30, 30: N starts at the delay, steps down once a
    // second, and reads 0 only while the retry's own request is out.
    void countsDownEachDelay() {
        SessionRig rig;
        rig.build();
        PanelController &c = rig.controller();
        QCOMPARE(c.retryInSeconds(), -1); // the first attempt has not failed yet
        QSignalSpy changes(&c, &PanelController::retryInSecondsChanged);
        const QList<int> delays{2, 4, 8, 16, 30, 30};
        for (int attempt = 0; attempt < delays.size(); ++attempt) {
            QVERIFY(rig.failPanel(QStringLiteral("tok")));
            rig.scheduler.flush();
            for (int n = delays.at(attempt); n >= 1; --n) {
                QCOMPARE(c.retryInSeconds(), n);
                rig.scheduler.advance(999);
                QCOMPARE(c.retryInSeconds(), n);
                QCOMPARE(rig.requests(QStringLiteral("/panel/tok")), attempt + 1);
                rig.scheduler.advance(1);
            }
            QCOMPARE(c.retryInSeconds(), 0);
            QCOMPARE(rig.requests(QStringLiteral("/panel/tok")), attempt + 2);
            QCOMPARE(c.screen(), PanelController::LoadingScreen);
        }
        // One change per shown value: each delay's seconds and the 0.
        int expected = 0;
        for (int d : delays)
            expected += d + 1;
        QCOMPARE(changes.count(), expected);
    }

    // However the load ends, the countdown goes, and it leaves no timer behind.
    void endsWithTheLoad_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("screen");
        QTest::newRow("loaded during the wait") << "loaded" << int(PanelController::PanelScreen);
        QTest::newRow("token rejected by the retry")
            << "rejected" << int(PanelController::TokenEntryScreen);
        QTest::newRow("another token") << "changed" << int(PanelController::LoadingScreen);
        QTest::newRow("stopped") << "stopped" << int(PanelController::LoadingScreen);
    }
    void endsWithTheLoad() {
        QFETCH(QString, end);
        QFETCH(int, screen);
        SessionRig rig;
        rig.build();
        PanelController &c = rig.controller();
        QVERIFY(rig.failPanel(QStringLiteral("tok")));
        rig.scheduler.flush();
        rig.scheduler.advance(2000); // the retry is out, N reads 0
        QCOMPARE(c.retryInSeconds(), 0);
        if (end == "loaded") {
            rig.loadOk(QStringLiteral("tok"), 7);
        } else if (end == "rejected") {
            rig.replyPanel(QStringLiteral("tok"), 404, {});
            rig.scheduler.flush();
        } else if (end == "changed") {
            rig.storage.values.insert(DeviceTokenStore::kKey, QStringLiteral("new"));
            c.changeToken(QStringLiteral("new"));
        } else {
            c.stop();
        }
        QCOMPARE(int(c.screen()), screen);
        QCOMPARE(c.retryInSeconds(), -1);
        // No tick of the old countdown brings it back.
        rig.scheduler.advance(5000);
        QCOMPARE(c.retryInSeconds(), -1);
    }
};

QTEST_GUILESS_MAIN(TestRetryCountdown)
#include "tst_retrycountdown.moc"
