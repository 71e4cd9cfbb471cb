#include "core/devicetokenstore.h"
#include "core/panelapp.h"
#include "host/combinedscreensaverinhibitor.h"
#include "host/kioskpolicy.h"
#include "host/screensaverinhibitor.h"
#include "testing/fakehttptransport.h"
#include "testing/manualscheduler.h"
#include "testing/memorykeyvaluestore.h"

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

// The whole UI root over fake HTTP, with a stored token, followed by the kiosk policy.
struct FollowFixture {
    FollowFixture() {
        storage.values.insert(DeviceTokenStore::kKey, token);
        app = std::make_unique<PanelApp>(PanelSession::Deps{
            scheduler, http, storage, QStringLiteral("https://api.test/api"), {}});
        follower = std::make_unique<PanelScreenFollower>(
            *app, [this](bool shown) { policy.setPanelShown(shown); });
    }
    void load() {
        scheduler.flush(); // the session starts on the next turn
        const QString panel = QStringLiteral("/panel/") + token;
        http.replyTo(panel, 200,
                     QByteArrayLiteral(R"({"unit":{"id":7,"name":"Centro"},)"
                                       R"("workspace":{"name":"Clínica"}})"));
        http.replyTo(panel + QStringLiteral("/tickets"), 200,
                     QByteArrayLiteral(R"({"tickets":[]})"));
        scheduler.flush();
    }
    const QString token = QStringLiteral("tok");
    ManualScheduler scheduler;
    test::FakeHttpTransport http;
    test::MemoryKeyValueStore storage;
    RecordingInhibitor inhibitor;
    KioskPolicy policy{scheduler, inhibitor, {}};
    std::unique_ptr<PanelApp> app;
    std::unique_ptr<PanelScreenFollower> follower;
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
    void followsThePanelScreenAcrossRestarts_data();
    void followsThePanelScreenAcrossRestarts();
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

void TestKioskPolicy::followsThePanelScreenAcrossRestarts_data() {
    // Steps: "load" (the service answers the token's panel and tickets), "fail" (something
    // failed: the error screen covers the panel), "restart" (a fresh session, on its loading
    // screen); and the inhibit calls expected.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("calls");
    QTest::newRow("loading screen only") << QStringList{} << QList<bool>{};
    QTest::newRow("panel loaded") << QStringList{QStringLiteral("load")} << QList<bool>{true};
    QTest::newRow("error screen over the panel")
        << QStringList{QStringLiteral("load"), QStringLiteral("fail")} << QList<bool>{true, false};
    QTest::newRow("restart shows the loading screen, then the new session's panel")
        << QStringList{QStringLiteral("load"), QStringLiteral("fail"), QStringLiteral("restart"),
                       QStringLiteral("load")}
        << QList<bool>{true, false, true};
    QTest::newRow("restart from the panel")
        << QStringList{QStringLiteral("load"), QStringLiteral("restart"), QStringLiteral("load")}
        << QList<bool>{true, false, true};
    QTest::newRow("error before the panel loaded")
        << QStringList{QStringLiteral("fail"), QStringLiteral("load")} << QList<bool>{};
}

void TestKioskPolicy::followsThePanelScreenAcrossRestarts() {
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, calls);
    FollowFixture f;
    for (const QString &step : steps) {
        if (step == QLatin1String("load")) {
            f.load();
        } else if (step == QLatin1String("fail")) {
            f.app->reportFailure(QString());
        } else {
            f.app->restart();
            f.scheduler.flush();
        }
    }
    QCOMPARE(f.inhibitor.calls, calls);
    QCOMPARE(f.policy.panelShown(), !calls.isEmpty() && calls.constLast());
}

QTEST_GUILESS_MAIN(TestKioskPolicy)
#include "tst_kioskpolicy.moc"
