#include "common/manualscheduler.h"
#include "host/combinedscreensaverinhibitor.h"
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

// A desktop's screen-saver service and the X server's own saver, held together.
struct TwoWaysFixture {
    TwoWaysFixture() {
        auto desktopPart = std::make_unique<RecordingInhibitor>();
        auto xPart = std::make_unique<RecordingInhibitor>();
        desktop = desktopPart.get();
        x = xPart.get();
        combined.add(std::move(desktopPart));
        combined.add(std::move(xPart));
    }
    ManualScheduler scheduler;
    CombinedScreenSaverInhibitor combined;
    RecordingInhibitor *desktop = nullptr;
    RecordingInhibitor *x = nullptr;
    KioskPolicy policy{scheduler, combined, {}};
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
    void everyWayOfKeepingTheScreenAwakeFollowsThePanel_data();
    void everyWayOfKeepingTheScreenAwakeFollowsThePanel();
    void aWayAddedWhileInhibitedIsInhibitedAtOnce();
    void destructionReleasesEveryWay();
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

void TestKioskPolicy::everyWayOfKeepingTheScreenAwakeFollowsThePanel_data() {
    // Steps: "panel", "access" (token, loading or error screen) or a number of virtual
    // milliseconds passing; and the calls each way of keeping the screen awake receives.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("calls");
    constexpr qint64 tenMinutes = 10 * 60 * 1000;
    const QString wholeDay = QString::number(24 * 60 * 60 * 1000);
    QTest::newRow("held through a whole day on the panel, the pointer hidden meanwhile")
        << QStringList{QStringLiteral("panel"), wholeDay} << QList<bool>{true};
    QTest::newRow("released when the error screen replaces the panel")
        << QStringList{QStringLiteral("panel"), QString::number(tenMinutes + 1),
                       QStringLiteral("access")}
        << QList<bool>{true, false};
    QTest::newRow("taken again when the panel returns")
        << QStringList{QStringLiteral("panel"), QStringLiteral("access"), wholeDay,
                       QStringLiteral("panel")}
        << QList<bool>{true, false, true};
    QTest::newRow("never taken on the access screens")
        << QStringList{QStringLiteral("access"), wholeDay} << QList<bool>{};
}

void TestKioskPolicy::everyWayOfKeepingTheScreenAwakeFollowsThePanel() {
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, calls);
    TwoWaysFixture f;
    for (const QString &step : steps) {
        if (step == QLatin1String("panel"))
            f.policy.setPanelShown(true);
        else if (step == QLatin1String("access"))
            f.policy.setPanelShown(false);
        else
            f.scheduler.advance(step.toLongLong());
    }
    QCOMPARE(f.desktop->calls, calls);
    QCOMPARE(f.x->calls, calls);
}

void TestKioskPolicy::aWayAddedWhileInhibitedIsInhibitedAtOnce() {
    TwoWaysFixture f;
    f.policy.setPanelShown(true);
    auto late = std::make_unique<RecordingInhibitor>();
    RecordingInhibitor *lateView = late.get();
    f.combined.add(std::move(late));
    QCOMPARE(lateView->calls, QList<bool>{true});
    f.policy.setPanelShown(false);
    QCOMPARE(lateView->calls, (QList<bool>{true, false}));
    QCOMPARE(f.combined.size(), std::size_t(3));
}

void TestKioskPolicy::destructionReleasesEveryWay() {
    ManualScheduler scheduler;
    CombinedScreenSaverInhibitor combined;
    auto part = std::make_unique<RecordingInhibitor>();
    RecordingInhibitor *view = part.get();
    combined.add(std::move(part));
    combined.add(nullptr); // a way the platform lacks
    {
        KioskPolicy policy(scheduler, combined, {});
        policy.setPanelShown(true);
    }
    QCOMPARE(view->calls, (QList<bool>{true, false}));
    QCOMPARE(combined.size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestKioskPolicy)
#include "tst_kioskpolicy.moc"
