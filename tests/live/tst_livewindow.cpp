/*
 * Loads the panel's real Main.qml into a QML engine around a LiveFixture and reads back the
 * properties of its items. The tests answer HTTP requests by hand with replyTo and then flush the
 * fixture's scheduler, so that a reply has taken effect before the next one is given or anything
 * is checked. Calls and status updates go in through the fixture once the connection is confirmed.
 * Items are found by object name, and the recent-call rows are turned into short texts that can be
 * compared as one list.
 */
#include "testing/livefixture.h"

#include "core/statspoll.h"
#include "ui/panelformat.h"
#include "ui/shadowimageprovider.h"
#include "ui/wallclock.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace zentrova;
using namespace zentrova::test;

// The panel's own window over a whole session in virtual time: calls, status updates, the
// unit and the statistics go in as the service and the broadcast server send them, and what
// the screen's items hold comes out.
class TestLiveWindow : public QObject {
    Q_OBJECT
private slots:
    void whatArrivesIsWhatTheScreenHolds();
    void refusedPanelIsPairedAgainFromTheLoadingScreen();
};

namespace {

// Searches the QObject tree by objectName, hidden items included, and gives null when there is no
// match. The second test relies on that null to show that the dialog has not been built yet.
QQuickItem *item(QQuickWindow &window, const char *name) {
    return window.findChild<QQuickItem *>(QLatin1String(name));
}

// The visible items named `name` under `item`, in the order they are stacked (a repeater's
// rows are its items' children, not its own).
void visibleNamed(QQuickItem *item, const QString &name, QList<QQuickItem *> &out) {
    // Stopping here loses nothing: isVisible() is the effective visibility, so whatever lies below
    // a hidden item is hidden too.
    if (!item->isVisible())
        return;
    if (item->objectName() == name)
        out << item;
    // The descent goes on below a match as well, through the visual children, because delegates
    // made by a repeater are not QObject children of the items around them.
    for (QQuickItem *child : item->childItems())
        visibleNamed(child, name, out);
}

// Labels and statuses of the recent-call rows on screen, newest first, "!" for priority.
QStringList rows(QQuickWindow &window) {
    QList<QQuickItem *> found;
    visibleNamed(window.contentItem(), QStringLiteral("recentRow"), found);
    QStringList out;
    for (QQuickItem *row : found) {
        const QQuickItem *label = row->findChild<QQuickItem *>("rowLabel");
        // A row labelled P9 with status serving and the priority flag set becomes "P9 serving!";
        // without the flag it would be "P9 serving".
        out << label->property("text").toString() + QLatin1Char(' ') +
                   LiveFixture::statusName(TicketStatus::Value(row->property("status").toInt())) +
                   (row->property("priority").toBool() ? QStringLiteral("!") : QString());
    }
    return out;
}

} // namespace

namespace {

// The panel's window for the fixture's app, as the host makes it.
QQuickWindow *openWindow(QQmlApplicationEngine &engine, LiveFixture &f) {
    // The import path, the image provider and the clock have to be in place before load(), which
    // creates the root object and evaluates its bindings. The clock is fixed at 09:30 so that
    // nothing shown depends on the time of the run.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    registerShadowImageProvider(engine);
    installWallClock(engine, WallClock::fixedAt(QDateTime(QDate(2026, 3, 2), QTime(9, 30))));
    // Initial properties apply to root objects created by a later load(), so this cannot move
    // below it.
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(f.app.get())}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Zentrova/Ui/Main.qml")));
    // load() returns nothing; a QML error shows as an empty list of root objects.
    if (engine.rootObjects().size() != 1)
        return nullptr;
    // The engine owns the root object, so the returned pointer is good for as long as the engine
    // lives. It is null if the root is not a window.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (window)
        window->resize(1280, 800);
    return window;
}

} // namespace

void TestLiveWindow::whatArrivesIsWhatTheScreenHolds() {
    // The fixture is declared before the engine and so destroyed after it: the QML scene holds a
    // plain pointer to the fixture's app until the engine is gone.
    LiveFixture f(QStringLiteral("tok"), LiveFixture::Host::App);
    QQmlApplicationEngine engine;
    QQuickWindow *window = openWindow(engine, f);
    QVERIFY(window);

    // The weight of 2 given here decides further down which calls count as priority.
    f.http.replyTo(QStringLiteral("/panel/tok"), 200,
                   QJsonDocument(QJsonObject{{"unit", QJsonObject{{"id", 42},
                                                                  {"name", "Centro"},
                                                                  {"min_priority_weight", 2}}},
                                             {"workspace", QJsonObject{{"name", "Prefeitura"}}}})
                       .toJson());
    f.scheduler.flush();
    f.http.replyTo(QStringLiteral("/tickets"), 200, LiveFixture::ticketsBody(6));
    f.scheduler.flush();
    f.http.replyTo(QStringLiteral("/stats"), 200,
                   QByteArrayLiteral("{\"waiting_count\":12,\"avg_wait_minutes\":7.5}"));
    f.scheduler.flush();
    f.connectAndConfirm();

    QQuickItem *header = item(*window, "header");
    QQuickItem *card = item(*window, "callCard");
    QQuickItem *footer = item(*window, "footer");
    QVERIFY(header && card && footer);
    QCOMPARE(header->property("unitName").toString(), QStringLiteral("Centro"));
    QCOMPARE(header->property("workspaceName").toString(), QStringLiteral("Prefeitura"));
    QCOMPARE(header->property("status").toInt(), int(ConnectionStatus::Online));
    QCOMPARE(footer->property("waitingCount"), QVariant(12.0));
    QCOMPARE(footer->property("avgWaitMinutes"), QVariant(7.5));
    QCOMPARE(card->property("hasCall").toBool(), false);
    // Six tickets were loaded and five rows are shown, so L5 is left out.
    QCOMPARE(rows(*window), (QStringList{"L0 done", "L1 done", "L2 done", "L3 done", "L4 done"}));

    // With the unit's minimum weight of 2, P9 at 5 is a priority call and A1 at 1 is not. A1 comes
    // last and therefore takes the card.
    f.call(LiveFixture::ticket("P9", QStringLiteral("Guichê 4"), 5));
    f.call(LiveFixture::ticket("A1", QStringLiteral("Guichê 2"), 1));
    // The update concerns the call that is no longer on the card: it must change the row of P9 and
    // leave A1 on the card.
    f.statusUpdate(QStringLiteral("P9"), QStringLiteral("serving"));
    QCOMPARE(card->property("hasCall").toBool(), true);
    QCOMPARE(card->property("priority").toBool(), false);
    QCOMPARE(item(*window, "ticketLabel")->property("text").toString(), QStringLiteral("A1"));
    QCOMPARE(item(*window, "windowText")->property("text").toString(), QStringLiteral("Guichê 2"));
    // The two calls enter at the top and push L3 and L4 out, which keeps the list at five rows.
    QCOMPARE(rows(*window),
             (QStringList{"A1 called", "P9 serving!", "L0 done", "L1 done", "L2 done"}));

    // Statistics that are no longer plausible are shown as absent.
    f.scheduler.advance(StatsPoll::periodMs);
    // The negative count is refused and the average is missing altogether; the earlier 12 and 7.5
    // must not stay on screen.
    f.http.replyTo(QStringLiteral("/stats"), 200, QByteArrayLiteral("{\"waiting_count\":-1}"));
    f.scheduler.flush();
    QVERIFY(!footer->property("waitingCount").isValid());
    QVERIFY(!footer->property("avgWaitMinutes").isValid());

    // The card empties after this time without a new call, while the recent rows stay.
    f.scheduler.advance(LiveCallHandling::clearAfterMs);
    QCOMPARE(card->property("hasCall").toBool(), false);
    QCOMPARE(item(*window, "ticketLabel")->property("text").toString(), QString());
    QCOMPARE(rows(*window).size(), 5);
}

// A panel the service refuses says so on its loading screen; its gear opens the change-token
// dialog there, and the token typed in it is checked, stored and loaded.
void TestLiveWindow::refusedPanelIsPairedAgainFromTheLoadingScreen() {
    LiveFixture f(QStringLiteral("tok"), LiveFixture::Host::App);
    QQmlApplicationEngine engine;
    QQuickWindow *window = openWindow(engine, f);
    QVERIFY(window);
    // The click and the blur further down need a window that is really on screen; the other test
    // just reads properties and can do without.
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // The body is HTML on purpose: the message is built from the status code, and nothing of the
    // body may appear in it.
    f.http.replyTo(QStringLiteral("/panel/tok"), 403, QByteArrayLiteral("<html>proibido</html>"));
    f.scheduler.flush();
    QQuickItem *line = item(*window, "retryText");
    QVERIFY(line && line->isVisible());
    QCOMPARE(line->property("text").toString(),
             QStringLiteral("O serviço recusou este painel (HTTP 403). Nova tentativa em 2 s."));
    QQuickItem *gear = item(*window, "settingsButton");
    QVERIFY(gear && gear->isVisible());
    QVERIFY(!item(*window, "backdropBlur"));

    // mouseClick takes window coordinates, so the centre of the gear is mapped from the item to
    // the scene first.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2)).toPoint());
    f.scheduler.flush();
    QVERIFY(f.controller().dialogOpen());
    QQuickItem *blur = item(*window, "backdropBlur");
    QVERIFY(blur);
    // QTRY_VERIFY runs the real event loop while it polls, which gives the window a chance to
    // render; the virtual scheduler is not moved here.
    QTRY_VERIFY(blur->property("ready").toBool());
    // The dialog is reached as the visual parent of the blur, and its validation object is driven
    // by method name through the meta-object system. A call that failed would show below, where
    // the dialog has to be closed.
    QObject *dialog = blur->parentItem();
    auto *validation = dialog->property("validation").value<QObject *>();
    QVERIFY(validation);
    QMetaObject::invokeMethod(validation, "setValue", Q_ARG(QString, QStringLiteral("novo")));
    QMetaObject::invokeMethod(validation, "validate");
    f.scheduler.flush();
    // The same path is answered twice. This reply serves the check of the typed token, after which
    // the dialog closes and the token is stored; the second serves the load of the panel with the
    // stored token.
    f.http.replyTo(QStringLiteral("/panel/novo"), 200, LiveFixture::panelBody(42));
    f.scheduler.flush();
    QVERIFY(!f.controller().dialogOpen());
    QCOMPARE(f.storage.values.value(DeviceTokenStore::kKey), QStringLiteral("novo"));
    f.http.replyTo(QStringLiteral("/panel/novo"), 200, LiveFixture::panelBody(42));
    f.scheduler.flush();
    f.http.replyTo(QStringLiteral("/tickets"), 200, LiveFixture::ticketsBody(2));
    f.scheduler.flush();
    QCOMPARE(f.controller().screen(), PanelController::PanelScreen);
    // The controller has already switched screens, but the items of the new one may take some
    // turns of the event loop to appear.
    QTRY_VERIFY(item(*window, "callCard"));
}

QTEST_MAIN(TestLiveWindow)
#include "tst_livewindow.moc"
