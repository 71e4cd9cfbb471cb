#include "controllerrig.h"

#include "core/panelapp.h"
#include "core/statspoll.h"
#include "core/tokenvalidation.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace zentrova;
using namespace zentrova::test;

namespace {

// PanelApp over the same fakes as the session rig; the rig's recording activities are
// re-created by every session the app builds.
struct AppRig : SessionRig {
    explicit AppRig(std::optional<QString> token = QStringLiteral("tok"))
        : SessionRig(std::move(token)) {}
    void buildApp() { app = std::make_unique<PanelApp>(deps()); }
    PanelController &controller() { return *app->controller(); }
    std::unique_ptr<PanelApp> app;
};

} // namespace

class TestPanelApp : public QObject {
    Q_OBJECT

private slots:
    void throwingStartReachesGuard();
    void reportedFailureStopsController();
    void restartBuildsFreshSessionFromStoredToken();
    void restartDropsOldSessionCallbacks();
    void restartDuringValidationKeepsToken();
    void destroyingBusySessionLeavesNothingBehind();
};

void TestPanelApp::throwingStartReachesGuard() {
    AppRig rig;
    rig.buildApp();
    QSignalSpy errors(rig.app.get(), &PanelApp::hasErrorChanged);
    rig.extra->throwOnStart = true;
    rig.log.clear();
    rig.loadOk(QStringLiteral("tok"), 7);

    QVERIFY(rig.app->hasError());
    QCOMPARE(errors.count(), 1);
    // Both activities that began to start are stopped, then the controller is told it stopped.
    QCOMPARE(rig.log, (QStringList{"live:start:7", "extra:start:7", "live:stop", "extra:stop",
                                   "live:controllerStopped", "extra:controllerStopped"}));
    QVERIFY(rig.controller().isStopped());
    QCOMPARE(rig.stored(), std::optional<QString>("tok"));
    // The poll never started and nothing ticks behind the error screen.
    const int sent = rig.http.count();
    rig.scheduler.advance(StatsPoll::periodMs * 3);
    QCOMPARE(rig.http.count(), sent);
}

void TestPanelApp::reportedFailureStopsController() {
    AppRig rig;
    rig.buildApp();
    rig.loadOk(QStringLiteral("tok"), 7);
    QCOMPARE(rig.requests(QStringLiteral("/stats")), 1);
    rig.app->reportFailure(QStringLiteral("PanelScreen.qml"));
    QVERIFY(rig.app->hasError());
    QCOMPARE(rig.log.mid(4), (QStringList{"live:stop", "extra:stop", "live:controllerStopped",
                                          "extra:controllerStopped"}));
    // The poll stopped too: its late answer and its ticks are gone.
    rig.http.replyTo(QStringLiteral("/stats"), 200, statsBody(1, 1));
    QVERIFY(rig.controller().stats() == Stats());
    rig.scheduler.advance(StatsPoll::periodMs);
    QCOMPARE(rig.requests(QStringLiteral("/stats")), 1);
    // A second failure changes nothing more.
    rig.app->reportFailure(QString());
    QCOMPARE(rig.log.size(), 8);
}

void TestPanelApp::restartBuildsFreshSessionFromStoredToken() {
    AppRig rig;
    rig.buildApp();
    rig.loadOk(QStringLiteral("tok"), 7, 3);
    QPointer<PanelController> old = &rig.controller();
    rig.app->reportFailure(QString());
    QSignalSpy sessions(rig.app.get(), &PanelApp::sessionChanged);

    rig.app->restart();
    rig.app->restart();           // a second press before the first ran is the same restart
    QVERIFY(rig.app->hasError()); // deferred to the next turn
    rig.scheduler.flush();

    QCOMPARE(sessions.count(), 1);
    QVERIFY(!old);
    QVERIFY(!rig.app->hasError());
    QCOMPARE(rig.controller().screen(), PanelController::LoadingScreen);
    QCOMPARE(rig.controller().calls()->list().size(), 0);
    QVERIFY(!rig.app->unitStore()->unit().has_value());
    QCOMPARE(rig.app->statusStore()->status(), ConnectionStatus::Connecting);
    QCOMPARE(rig.pending(QStringLiteral("/panel/tok")), 1);
    QCOMPARE(rig.requests(QStringLiteral("/panel/tok")), 2);
    rig.loadOk(QStringLiteral("tok"), 7);
    QCOMPARE(rig.controller().screen(), PanelController::PanelScreen);
}

void TestPanelApp::restartDropsOldSessionCallbacks() {
    AppRig rig;
    rig.buildApp();
    rig.loadOk(QStringLiteral("tok"), 7);
    rig.scheduler.advance(StatsPoll::periodMs); // two polls in flight
    QCOMPARE(rig.pending(QStringLiteral("/stats")), 2);
    rig.app->restart();
    rig.scheduler.flush();
    // The old session's requests were aborted with it; only the new load is pending.
    QCOMPARE(rig.http.pending().size(), 1);
    QCOMPARE(rig.pending(QStringLiteral("/panel/tok")), 1);
    const int sent = rig.http.count();
    rig.log.clear();
    rig.scheduler.advance(StatsPoll::periodMs * 2);
    // No tick of the old poll; the new load timed out by the client's limit and is retried.
    QCOMPARE(rig.requests(QStringLiteral("/stats")), 2);
    QVERIFY(rig.http.count() > sent);
    QCOMPARE(rig.log, QStringList());
    QCOMPARE(rig.controller().screen(), PanelController::LoadingScreen);
}

void TestPanelApp::restartDuringValidationKeepsToken() {
    AppRig rig;
    rig.buildApp();
    rig.loadOk(QStringLiteral("tok"), 7);
    TokenValidation *v = rig.controller().createValidation(true);
    v->setValue(QStringLiteral("cand"));
    v->validate();
    v->release();
    QCOMPARE(rig.pending(QStringLiteral("/panel/cand")), 1);
    rig.app->reportFailure(QString());
    rig.app->restart();
    rig.scheduler.flush();
    // The unfinished check could not vouch for the candidate: the earlier token stays stored
    // and the fresh session loads with it.
    QCOMPARE(rig.stored(), std::optional<QString>("tok"));
    QCOMPARE(rig.pending(QStringLiteral("/panel/tok")), 1);
    QCOMPARE(rig.pending(QStringLiteral("/panel/cand")), 0);
}

void TestPanelApp::destroyingBusySessionLeavesNothingBehind() {
    AppRig rig;
    rig.buildApp();
    rig.loadOk(QStringLiteral("tok"), 7);
    rig.scheduler.advance(StatsPoll::periodMs);
    TokenValidation *v = rig.controller().createValidation(false);
    v->setValue(QStringLiteral("cand"));
    v->validate();
    rig.controller().changeToken(QStringLiteral("cand")); // a load in flight as well
    QVERIFY(rig.scheduler.pendingCount() > 0);
    rig.app.reset();
    // Every timer and posted task of the session is gone, every request aborted.
    QCOMPARE(rig.scheduler.pendingCount(), 0);
    QCOMPARE(rig.http.pending().size(), 0);
    rig.scheduler.advance(StatsPoll::periodMs * 5);
    QCOMPARE(rig.stored(), std::optional<QString>("tok"));
}

QTEST_GUILESS_MAIN(TestPanelApp)
#include "tst_panelapp.moc"
