// When the allocator's free pages go back to the system, in virtual time.
#include "host/heaptrim.h"
#include "testing/manualscheduler.h"

#include <QTest>

using namespace zentrova;

class HeapTrimTest : public QObject {
    Q_OBJECT

private slots:
    void trimsOnceSettledThenNowAndThen() {
        ManualScheduler scheduler;
        int trims = 0;
        HeapTrim heap(scheduler, [&] { ++trims; });
        scheduler.advance(HeapTrim::kSettledMs * 3);
        QCOMPARE(trims, 0); // nothing before the window shows

        heap.windowShown();
        scheduler.advance(HeapTrim::kSettledMs - 1);
        QCOMPARE(trims, 0);
        heap.windowShown(); // the window shown again (a new session) moves nothing
        scheduler.advance(1);
        QCOMPARE(trims, 1);
        scheduler.advance(HeapTrim::kIntervalMs - 1);
        QCOMPARE(trims, 1);
        scheduler.advance(1);
        QCOMPARE(trims, 2);
        scheduler.advance(2 * HeapTrim::kIntervalMs);
        QCOMPARE(trims, 4);
    }

    void nothingOnceGone() {
        ManualScheduler scheduler;
        int trims = 0;
        {
            HeapTrim heap(scheduler, [&] { ++trims; });
            heap.windowShown();
            scheduler.advance(HeapTrim::kSettledMs);
        }
        scheduler.advance(3 * HeapTrim::kIntervalMs);
        QCOMPARE(trims, 1);
        QCOMPARE(scheduler.pendingCount(), 0);
    }
};

QTEST_GUILESS_MAIN(HeapTrimTest)
#include "tst_heaptrim.moc"
