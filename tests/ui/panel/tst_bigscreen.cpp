// The panel on a whole screen as the X server gives it: the factor the panel takes from what
// the real screen reports, and the device pixels it then draws. ctest runs it on several
// screens, each naming the factor and device pixel ratio expected there
// (ZENTROVA_EXPECT_FACTOR, ZENTROVA_EXPECT_RATIO).
#include "core/recentcalls.h"
#include "scenerenderer.h"
#include "testing/inkpixels.h"
#include "ui/interfacescale.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zentrova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zentrova_CorePlugin)

using zentrova::gallery::SceneRenderer;

namespace {

const QColor kNavy("#051838");
const QColor kBlue700("#0C3589");

using zentrova::test::inkHeight;
using zentrova::test::near;

qreal expected(const char *name) {
    bool ok = false;
    const qreal value = qEnvironmentVariable(name).toDouble(&ok);
    return ok ? value : qQNaN();
}

// The panel with a call and two recent calls, which `calls` is made to hold.
QVariantMap panel(zentrova::RecentCalls &calls) {
    const QVariantMap ticket{{QStringLiteral("label"), "A042"},
                             {QStringLiteral("service"), "Atendimento Geral"},
                             {QStringLiteral("window"), "Guichê 3"},
                             {QStringLiteral("status"), 1},
                             {QStringLiteral("priority"), false}};
    calls.showTickets({ticket, ticket});
    return {{QStringLiteral("workspaceName"), "Prefeitura de Campinas"},
            {QStringLiteral("unitName"), "Poupatempo Centro"},
            {QStringLiteral("currentTicket"), ticket},
            {QStringLiteral("calls"), QVariant::fromValue(&calls)},
            {QStringLiteral("waitingCount"), 12},
            {QStringLiteral("avgWaitMinutes"), 7}};
}

} // namespace

class TestBigScreen : public QObject {
    Q_OBJECT

    qreal m_factor = 0;

    static QQuickItem *find(QQuickItem *item, const QString &name) {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }

private slots:
    void initTestCase() {
        // As the program does, before any window exists.
        m_factor = zentrova::applyInterfaceScale();
    }

    void factorAsTheScreenCallsFor() {
        const qreal factor = expected("ZENTROVA_EXPECT_FACTOR");
        const qreal ratio = expected("ZENTROVA_EXPECT_RATIO");
        QVERIFY2(!qIsNaN(factor) && !qIsNaN(ratio), "ZENTROVA_EXPECT_FACTOR/RATIO not set");
        QVERIFY2(qAbs(m_factor - factor) < 1e-3, qPrintable(QString::number(m_factor)));
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY2(qAbs(screen->devicePixelRatio() - ratio) < 1e-3,
                 qPrintable(QString::number(screen->devicePixelRatio())));
        // A screen at least as large as a 1080p TV, in logical pixels, whichever way it is hung.
        const QSize logical = screen->geometry().size();
        QVERIFY(qMin(logical.width(), logical.height()) >= 1080 - 1);
        QVERIFY(qMax(logical.width(), logical.height()) >= 1920 - 1);
    }

    // The panel filling the screen draws the 1080p TV's sizes at the device pixel ratio: the
    // image is the screen's device pixels, the header's lower edge and the ticket's digits lie
    // and stand ratio times as far and as tall as their logical sizes.
    void drawsTheTvSizesAtTheRatio() {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const qreal ratio = screen->devicePixelRatio();
        const QSize logical = screen->geometry().size();
        zentrova::RecentCalls calls; // outlives the screen the renderer shows
        SceneRenderer renderer;
        QQmlComponent component(&renderer.engine());
        component.setData("import Zentrova.Ui\nPanelScreen {}\n", QUrl("qrc:/tst/Panel.qml"));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QQuickItem *root = renderer.show(component, panel(calls), logical);
        QVERIFY2(root, qPrintable(renderer.errorString()));
        QCOMPARE(renderer.window()->effectiveDevicePixelRatio(), ratio);
        const QImage image = renderer.grab();
        QCOMPARE(image.size(), (QSizeF(logical) * ratio).toSize());

        // The header's bottom border, white at 10 % over the navy: just above its logical edge
        // times the ratio, and navy a few device pixels below.
        QQuickItem *header = find(root, QStringLiteral("header"));
        QVERIFY(header);
        const int edge = qCeil(header->height() * ratio);
        bool border = false;
        for (int y = qFloor((header->height() - 1) * ratio) - 1; y <= edge && !border; ++y) {
            const QRgb c = image.pixel(8, y);
            border = !near(c, kNavy, 4) && qGray(c) > qGray(kNavy.rgb());
        }
        QVERIFY(border);
        QVERIFY(near(image.pixel(8, edge + int(4 * ratio)), kNavy, 3));

        // The clock and the ticket at the sizes of the width step the logical width gives, their
        // digits drawn ratio times as tall (JetBrains Mono's stand about 0.73 em).
        QQuickItem *label = find(root, QStringLiteral("ticketLabel"));
        QVERIFY(label);
        const int size = label->property("font").value<QFont>().pixelSize();
        const QRectF box = label->mapRectToScene(QRectF(0, 0, size * 0.5, label->height()));
        const QRect device = QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect();
        const int ink = inkHeight(image, device, kBlue700);
        QVERIFY2(ink > size * 0.6 * ratio && ink < size * 0.85 * ratio,
                 qPrintable(QStringLiteral("%1 px for %2 px at %3").arg(ink).arg(size).arg(ratio)));
        QQuickItem *time = find(root, QStringLiteral("timeText"));
        QVERIFY(time);
        QCOMPARE(time->property("font").value<QFont>().pixelSize(),
                 logical.width() >= 1536 ? 56 : 30);

        // Hung in portrait, the card spans the main area's width above the recent calls.
        QQuickItem *card = find(root, QStringLiteral("callCard"));
        QQuickItem *recent = find(root, QStringLiteral("recentCalls"));
        QVERIFY(card && recent);
        if (logical.height() > logical.width()) {
            QCOMPARE(card->width(), recent->width());
            QVERIFY(recent->y() > card->y() + card->height());
        } else {
            QCOMPARE(recent->y(), card->y());
        }
    }
};

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    TestBigScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bigscreen.moc"
