#include "host/platformscreensaverinhibitor.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

using namespace zentrova;

namespace {

class PlainWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkBlue);
    }
};

} // namespace

// The compositor's idle timer, for real: this program runs as a client of a headless sway
// (run-under-sway.sh), and sway's own tree says whether it honours an idle inhibitor on the
// program's window.
class TestWaylandIdleInhibitor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void compositorKeepsTheScreenAwake_data();
    void compositorKeepsTheScreenAwake();

private:
    void syncWithCompositor();
    QList<bool> inhibitIdleOfOurViews();
};

void TestWaylandIdleInhibitor::initTestCase() {
    if (qEnvironmentVariableIsSet("ZENTROVA_NO_COMPOSITOR"))
        QSKIP("sway is not installed");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
}

void TestWaylandIdleInhibitor::syncWithCompositor() {
    // A round trip on a queue of our own: once it returns, sway has handled every request this
    // connection sent before it.
    auto *display = static_cast<wl_display *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration(
            QByteArrayLiteral("wl_display")));
    QVERIFY(display);
    wl_event_queue *queue = wl_display_create_queue(display);
    QVERIFY(wl_display_roundtrip_queue(display, queue) >= 0);
    wl_event_queue_destroy(queue);
}

QList<bool> TestWaylandIdleInhibitor::inhibitIdleOfOurViews() {
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"),
                  {QStringLiteral("--raw"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!swaymsg.waitForFinished(30000) || swaymsg.exitCode() != 0)
        return {};
    QList<bool> found;
    QList<QJsonObject> pending{QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object()};
    while (!pending.isEmpty()) {
        const QJsonObject node = pending.takeLast();
        if (node.value(QLatin1String("pid")).toInteger() == QCoreApplication::applicationPid())
            found.append(node.value(QLatin1String("inhibit_idle")).toBool());
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                pending.append(child.toObject());
    }
    return found;
}

void TestWaylandIdleInhibitor::compositorKeepsTheScreenAwake_data() {
    // What the panel does with its inhibitor and its window, and whether sway then keeps the
    // screen awake for the window.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("inhibited");
    QTest::newRow("held, then released: the screen may blank")
        << QStringList{QStringLiteral("hold"), QStringLiteral("release")} << false;
    QTest::newRow("held while the window hides and shows again: the screen stays awake")
        << QStringList{QStringLiteral("hold"), QStringLiteral("hide"), QStringLiteral("show")}
        << true;
}

void TestWaylandIdleInhibitor::compositorKeepsTheScreenAwake() {
    QFETCH(QStringList, steps);
    QFETCH(bool, inhibited);
    PlainWindow window;
    window.resize(320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The program's own choice for this platform.
    const std::unique_ptr<ScreenSaverInhibitor> inhibitor =
        createPlatformScreenSaverInhibitor(&window);
    for (const QString &step : steps) {
        if (step == QLatin1String("hold")) {
            inhibitor->setInhibited(true);
        } else if (step == QLatin1String("release")) {
            inhibitor->setInhibited(false);
        } else if (step == QLatin1String("hide")) {
            window.hide();
        } else {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
    }
    // The window counts once sway maps it, after its first frame; only sway can tell when.
    QVERIFY(QTest::qWaitFor([&] { return !inhibitIdleOfOurViews().isEmpty(); }, 10000));
    syncWithCompositor();
    const QList<bool> views = inhibitIdleOfOurViews();
    QCOMPARE(views.size(), 1);
    QCOMPARE(views.constFirst(), inhibited);
}

QTEST_MAIN(TestWaylandIdleInhibitor)
#include "tst_waylandidleinhibitor.moc"
