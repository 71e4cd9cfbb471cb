// When the speech service opens at start-up, in virtual time.
#include "host/speechopening.h"
#include "testing/manualscheduler.h"

#include <QTest>

using namespace zentrova;

class SpeechOpeningTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnceAtThePanelOrTheBound_data() {
        QTest::addColumn<QString>("events"); // "w" window shown, "p" panel shown, at ms
        QTest::addColumn<qint64>("openedAt");
        const qint64 bound = SpeechOpening::kBoundMs;
        QTest::newRow("panel loads") << "w0 p800" << qint64(800);
        QTest::newRow("panel never loads") << "w0" << bound;
        QTest::newRow("second window frame moves nothing") << "w0 w5000" << bound;
        QTest::newRow("panel after the bound") << "w0 p15000" << bound;
        QTest::newRow("panel in the first frame") << "p0 w0" << qint64(0);
        QTest::newRow("panel shown again") << "w0 p300 p900" << qint64(300);
        QTest::newRow("nothing before the window") << "" << qint64(-1);
    }
    void opensOnceAtThePanelOrTheBound() {
        QFETCH(QString, events);
        QFETCH(qint64, openedAt);
        ManualScheduler scheduler;
        QList<qint64> opens;
        SpeechOpening opening(scheduler, [&] { opens << scheduler.nowMs(); });
        const qint64 start = scheduler.nowMs();
        for (const QString &event : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            scheduler.advance(start + event.mid(1).toLongLong() - scheduler.nowMs());
            if (event.startsWith(QLatin1Char('w')))
                opening.windowShown();
            else
                opening.panelShown();
        }
        scheduler.advance(start + 3 * SpeechOpening::kBoundMs - scheduler.nowMs());
        if (openedAt < 0) {
            QVERIFY(opens.isEmpty());
        } else {
            QCOMPARE(opens, QList<qint64>{start + openedAt});
        }
        QCOMPARE(opening.opened(), openedAt >= 0);
    }

    void boundOneMillisecondEarlyOpensNothing() {
        ManualScheduler scheduler;
        int opens = 0;
        SpeechOpening opening(scheduler, [&] { ++opens; });
        opening.windowShown();
        scheduler.advance(SpeechOpening::kBoundMs - 1);
        QCOMPARE(opens, 0);
        scheduler.advance(1);
        QCOMPARE(opens, 1);
    }

    void nothingOnceGone() {
        ManualScheduler scheduler;
        int opens = 0;
        {
            SpeechOpening opening(scheduler, [&] { ++opens; });
            opening.windowShown();
        }
        scheduler.advance(2 * SpeechOpening::kBoundMs);
        QCOMPARE(opens, 0);
        QCOMPARE(scheduler.pendingCount(), 0);
    }
};

QTEST_GUILESS_MAIN(SpeechOpeningTest)
#include "tst_speechopening.moc"
