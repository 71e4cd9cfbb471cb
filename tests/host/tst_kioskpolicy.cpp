#include "common/manualscheduler.h"
#include "host/kioskpolicy.h"
#include "host/screensaverinhibitor.h"

#include <QTest>

using namespace zentrova;

namespace {

struct RecordingInhibitor final : ScreenSaverInhibitor {
    void setInhibited(bool on) override {
        inhibited = on;
        calls << on;
    }
    bool inhibited = false;
    QList<bool> calls;
};

struct Fixture {
    ManualScheduler scheduler;
    RecordingInhibitor inhibitor;
    QList<bool> pointer; // every visibility change, in order
    KioskPolicy policy{scheduler, inhibitor, [this](bool visible) { pointer << visible; }};
};

} // namespace

class TestKioskPolicy : public QObject {
    Q_OBJECT
private slots:
    void inhibitFollowsThePanelScreen_data();
    void inhibitFollowsThePanelScreen();
    void pointerHidesAfterThreeQuietSecondsOnThePanel();
    void movementShowsThePointerAndRestartsTheWait();
    void accessScreensAlwaysShowThePointer();
    void destructionReleasesTheInhibit();
};

void TestKioskPolicy::inhibitFollowsThePanelScreen_data() {
    // Sequence of "panel shown" states, and the inhibit calls expected.
    QTest::addColumn<QList<bool>>("shown");
    QTest::addColumn<QList<bool>>("calls");
    QTest::newRow("panel shown") << QList<bool>{true} << QList<bool>{true};
    QTest::newRow("panel, then token screen")
        << QList<bool>{true, false} << QList<bool>{true, false};
    QTest::newRow("panel, then error screen, then panel again")
        << QList<bool>{true, false, true} << QList<bool>{true, false, true};
    QTest::newRow("repeated states change nothing")
        << QList<bool>{true, true, false, false} << QList<bool>{true, false};
    QTest::newRow("access screens only") << QList<bool>{false} << QList<bool>{};
}

void TestKioskPolicy::inhibitFollowsThePanelScreen() {
    QFETCH(QList<bool>, shown);
    QFETCH(QList<bool>, calls);
    Fixture f;
    for (bool s : shown)
        f.policy.setPanelShown(s);
    QCOMPARE(f.inhibitor.calls, calls);
}

void TestKioskPolicy::pointerHidesAfterThreeQuietSecondsOnThePanel() {
    Fixture f;
    f.policy.setPanelShown(true);
    f.scheduler.advance(2999);
    QVERIFY(f.pointer.isEmpty());
    f.scheduler.advance(1);
    QCOMPARE(f.pointer, QList<bool>{false});
    QVERIFY(!f.policy.pointerVisible());
}

void TestKioskPolicy::movementShowsThePointerAndRestartsTheWait() {
    Fixture f;
    f.policy.setPanelShown(true);
    f.scheduler.advance(3000);
    f.policy.pointerMoved();
    QCOMPARE(f.pointer, (QList<bool>{false, true}));
    f.scheduler.advance(2000);
    f.policy.pointerMoved(); // still visible: no change reported, but the wait restarts
    f.scheduler.advance(2999);
    QCOMPARE(f.pointer, (QList<bool>{false, true}));
    f.scheduler.advance(1);
    QCOMPARE(f.pointer, (QList<bool>{false, true, false}));
}

void TestKioskPolicy::accessScreensAlwaysShowThePointer() {
    Fixture f;
    f.policy.setPanelShown(true);
    f.scheduler.advance(3000);
    f.policy.setPanelShown(false); // e.g. the error screen replaced the panel
    QCOMPARE(f.pointer, (QList<bool>{false, true}));
    f.policy.pointerMoved();
    f.scheduler.advance(60000);
    QCOMPARE(f.pointer, (QList<bool>{false, true}));
    QCOMPARE(f.scheduler.pendingCount(), 0);
}

void TestKioskPolicy::destructionReleasesTheInhibit() {
    ManualScheduler scheduler;
    RecordingInhibitor inhibitor;
    {
        KioskPolicy policy(scheduler, inhibitor, {});
        policy.setPanelShown(true);
    }
    QCOMPARE(inhibitor.calls, (QList<bool>{true, false}));
    QCOMPARE(scheduler.pendingCount(), 0);
}

QTEST_GUILESS_MAIN(TestKioskPolicy)
#include "tst_kioskpolicy.moc"
