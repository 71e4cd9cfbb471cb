// The panel screen rendered in a real window and checked pixel by pixel, under whichever
// scene-graph backend the environment selects (ctest runs it under software and OpenGL).
// Animations run in virtual time, so every frame is taken at a known phase.
#include "core/recentcalls.h"
#include "core/records.h"
#include "core/statusstore.h"
#include "scenerenderer.h"
#include "testing/fringepixels.h"
#include "testing/inkpixels.h"
#include "ui/shadowimageprovider.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSet>
#include <QtTest>

#include <functional>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zentrova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zentrova_CorePlugin)

using zentrova::gallery::SceneRenderer;

using zentrova::test::fringePixels;

namespace {

// A ticket as the controller hands it to the screen: decoded from the service's record and
// marked priority for a unit whose least weight is 1.
QVariant ticket(const QString &label, const QString &service, const QString &window,
                const QVariant &status = {}, const QVariant &weight = {}) {
    QJsonObject record{{QStringLiteral("label"), label},
                       {QStringLiteral("service"), service},
                       {QStringLiteral("window"), window}};
    if (status.isValid())
        record.insert(QStringLiteral("status"), QJsonValue::fromVariant(status));
    if (weight.isValid())
        record.insert(QStringLiteral("priority_weight"), QJsonValue::fromVariant(weight));
    zentrova::Ticket t = zentrova::records::decodeTicket(record);
    t.priority = zentrova::records::isPriority(t.priorityWeight, 1.0);
    return QVariant::fromValue(t);
}

QVariant normalTicket() {
    return ticket("A042", "Atendimento Geral", "Guichê 3", "called", 0);
}
QVariant priorityTicket() {
    return ticket("P017", "Atendimento Preferencial", "Guichê 1", "called", 5);
}

QVariant none() {
    return QVariant::fromValue(nullptr);
}

bool near(QRgb a, QColor b, int tolerance = 3) {
    return zentrova::test::near(a, b, tolerance);
}

QString hex(QRgb c) {
    return QColor(c).name();
}

// Whether any pixel of `rect` has `color`.
bool contains(const QImage &image, QRect rect, QColor color, int tolerance = 2) {
    rect &= image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (near(image.pixel(x, y), color, tolerance))
                return true;
    return false;
}

using zentrova::test::inkHeight;

// Pixels of `rect` that are not `color`.
int pixelsOtherThan(const QImage &image, QRect rect, QColor color, int tolerance = 2) {
    rect &= image.rect();
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += near(image.pixel(x, y), color, tolerance) ? 0 : 1;
    return n;
}

// Five recent calls with every status, long services and counters whose numbers must show.
QVariantList fiveLongTickets() {
    return {
        ticket("P017", "Emissão de Segunda Via de Documentos de Identificação Civil",
               "Guichê Preferencial 1", "called", 5),
        ticket("A041", "Atendimento Geral ao Cidadão e Protocolo", "Guichê 3", "serving", 0),
        ticket("A040", "Abertura de Conta", "Sala de Atendimento Especial 12", "done"),
        ticket("B112", "Caixa", "Guichê 5", "skipped", 1),
        ticket("A1234567", "Renovação de Carteira Nacional de Habilitação", "Recepção Central"),
    };
}

const QColor kNavy("#051838");
const QColor kFooter("#082561");
const QColor kWhite("#FFFFFF");
const QColor kPurple("#6A3FB8");
const QColor kBlue700("#0C3589");

} // namespace

class TestPanelScreen : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SceneRenderer> m_renderer;
    std::unique_ptr<QQmlComponent> m_panel;
    std::unique_ptr<QQmlComponent> m_card;
    // The recent calls of the screen shown.
    zentrova::RecentCalls m_calls;

    QVariantMap
    panel(const QVariant &current, const QVariantList &tickets = {},
          zentrova::ConnectionStatus::Value status = zentrova::ConnectionStatus::Online) {
        m_calls.showTickets(tickets);
        return {{QStringLiteral("workspaceName"), "Prefeitura de Campinas"},
                {QStringLiteral("unitName"), "Poupatempo Centro"},
                {QStringLiteral("status"), int(status)},
                {QStringLiteral("currentTicket"), current},
                {QStringLiteral("calls"), QVariant::fromValue(&m_calls)},
                {QStringLiteral("waitingCount"), 12},
                {QStringLiteral("avgWaitMinutes"), 7}};
    }

    QQuickItem *show(QQmlComponent &component, const QVariantMap &props, QSize size,
                     int windowWidth = -1) {
        QQuickItem *root = m_renderer->show(component, props, size, windowWidth);
        if (!root)
            qFatal("cannot create screen: %s", qPrintable(m_renderer->errorString()));
        return root;
    }
    // Items by objectName through the visual tree (Repeater rows are not QObject children).
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out) {
        if (item->objectName() == name)
            out << item;
        for (QQuickItem *child : item->childItems())
            collect(child, name, out);
    }
    QList<QQuickItem *> findAll(const char *name) const {
        QList<QQuickItem *> out;
        collect(m_renderer->root(), QLatin1String(name), out);
        return out;
    }
    QQuickItem *find(const char *name) const {
        const QList<QQuickItem *> all = findAll(name);
        QQuickItem *item = all.isEmpty() ? nullptr : all.first();
        if (!item)
            qFatal("no item %s", name);
        return item;
    }
    QRect sceneRect(const char *name) const {
        QQuickItem *item = find(name);
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
    }

private slots:
    void initTestCase() {
        m_renderer = std::make_unique<SceneRenderer>();
        m_panel = std::make_unique<QQmlComponent>(&m_renderer->engine());
        m_panel->setData("import Zentrova.Ui\nPanelScreen {}\n", QUrl("qrc:/tst/Panel.qml"));
        QVERIFY2(m_panel->isReady(), qPrintable(m_panel->errorString()));
        m_card = std::make_unique<QQmlComponent>(&m_renderer->engine());
        m_card->setData("import Zentrova.Ui\nCurrentCallCard {}\n", QUrl("qrc:/tst/Card.qml"));
        QVERIFY2(m_card->isReady(), qPrintable(m_card->errorString()));
    }
    void cleanupTestCase() {
        m_card.reset();
        m_panel.reset();
        m_renderer.reset();
    }

    // ctest runs this binary once per backend; make sure each run draws with the one it names.
    void rendersWithTheRequestedBackend() {
        show(*m_panel, panel(none()), QSize(800, 600));
        m_renderer->grab();
        const auto api = m_renderer->window()->rendererInterface()->graphicsApi();
        if (qgetenv("QT_QUICK_BACKEND") == "software")
            QCOMPARE(api, QSGRendererInterface::Software);
        else
            QCOMPARE(api, QSGRendererInterface::OpenGL);
    }

    // Background, footer and white card at every width step.
    void surfaces_data() {
        QTest::addColumn<int>("width");
        for (int w : {639, 640, 1023, 1024, 1280, 1536, 1920})
            QTest::addRow("%d", w) << w;
    }
    void surfaces() {
        QFETCH(int, width);
        show(*m_panel, panel(normalTicket()), QSize(width, 900));
        const QImage image = m_renderer->grab();
        const QRect header = sceneRect("header");
        const QRect card = sceneRect("callCard");
        const QRect footer = sceneRect("footer");

        const QRgb background = image.pixel(4, header.bottom() + 6);
        QVERIFY2(near(background, kNavy), qPrintable(hex(background)));
        const QRgb foot = image.pixel(width / 2, footer.bottom() - 3);
        QVERIFY2(near(foot, kFooter), qPrintable(hex(foot)));
        const QRgb surface = image.pixel(card.right() - 40, card.bottom() - 40);
        QVERIFY2(near(surface, kWhite), qPrintable(hex(surface)));
        // The footer reaches the window's bottom edge.
        QCOMPARE(footer.bottom(), 900 - 1);
    }

    void statusDot_data() {
        using zentrova::ConnectionStatus;
        QTest::addColumn<ConnectionStatus::Value>("status");
        QTest::addColumn<QColor>("color");
        QTest::newRow("online") << ConnectionStatus::Online << QColor("#5ED5A0");
        QTest::newRow("connecting") << ConnectionStatus::Connecting << QColor("#EBB94C");
        QTest::newRow("offline") << ConnectionStatus::Offline << QColor("#F08585");
    }
    void statusDot() {
        QFETCH(zentrova::ConnectionStatus::Value, status);
        QFETCH(QColor, color);
        show(*m_panel, panel(none(), {}, status), QSize(1280, 800));
        const QImage image = m_renderer->grab();
        const QRect dot = sceneRect("statusDot");
        QCOMPARE(dot.size(), QSize(8, 8));
        const QRgb centre = image.pixel(dot.center());
        QVERIFY2(near(centre, color), qPrintable(hex(centre)));
    }

    // A priority call has a 4 px purple border and a purple label; a normal one neither.
    void priorityBorder_data() {
        QTest::addColumn<bool>("priority");
        QTest::newRow("priority") << true;
        QTest::newRow("normal") << false;
    }
    void priorityBorder() {
        QFETCH(bool, priority);
        show(*m_panel, panel(priority ? priorityTicket() : normalTicket()), QSize(1920, 1080));
        const QImage image = m_renderer->grab();
        const QRect card = sceneRect("callCard");
        const int y = card.center().y();
        for (int i = 0; i < 4; ++i) {
            const QRgb edge = image.pixel(card.left() + i, y);
            if (priority)
                QVERIFY2(near(edge, kPurple), qPrintable(QString::number(i) + " " + hex(edge)));
            else if (i > 0)
                QVERIFY2(near(edge, kWhite), qPrintable(QString::number(i) + " " + hex(edge)));
        }
        const QRgb inside = image.pixel(card.left() + 5, y);
        QVERIFY2(near(inside, kWhite), qPrintable(hex(inside)));
        const QRect label = sceneRect("ticketLabel");
        QVERIFY(contains(image, label, priority ? kPurple : kBlue700));
        QVERIFY(!contains(image, label, priority ? kBlue700 : kPurple));
    }

    // Below 640 the header shows no status, divider or date; from 640 it does.
    void headerSwitchAt640_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("full");
        QTest::newRow("639") << 639 << false;
        QTest::newRow("640") << 640 << true;
    }
    void headerSwitchAt640() {
        QFETCH(int, width);
        QFETCH(bool, full);
        show(*m_panel, panel(none()), QSize(width, 900));
        const QImage image = m_renderer->grab();
        const QRect header = sceneRect("header");
        QCOMPARE(contains(image, header, QColor("#5ED5A0"), 6), full);
        QCOMPARE(find("dateText")->isVisible(), full);
        QCOMPARE(find("divider")->isVisible(), full);
        // The date's white-at-55 % ink sits under the time only from 640.
        const QRect time = sceneRect("timeText");
        const QRect underTime(time.left(), time.bottom() + 4, time.width(), 14);
        bool ink = false;
        for (int y = underTime.top(); y <= underTime.bottom() && !ink; ++y)
            for (int x = underTime.left(); x <= underTime.right(); ++x)
                if (!near(image.pixel(x, y), kNavy, 8)) {
                    ink = true;
                    break;
                }
        QCOMPARE(ink, full);
    }

    // Below 1024 the card spans the main area above the list; from 1024 it shares a row 1.35 : 1.
    void layoutSwitchAt1024_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("row");
        QTest::newRow("1023") << 1023 << false;
        QTest::newRow("1024") << 1024 << true;
        QTest::newRow("1920") << 1920 << true;
    }
    void layoutSwitchAt1024() {
        QFETCH(int, width);
        QFETCH(bool, row);
        const QVariantList tickets{ticket("A041", "Geral", "Guichê 2", "serving")};
        show(*m_panel, panel(normalTicket(), tickets), QSize(width, 900));
        const QImage image = m_renderer->grab();
        const QRect card = sceneRect("callCard");
        const QRect list = sceneRect("recentCalls");
        const int y = card.top() + 60;
        if (row) {
            QCOMPARE(list.top(), card.top());
            const int gap = list.left() - card.right() - 1;
            QVERIFY(gap >= 32);
            QVERIFY(qAbs(double(card.width()) / list.width() - 1.35) < 0.01);
            QVERIFY(near(image.pixel(card.right() - 3, card.center().y()), kWhite));
            QVERIFY(near(image.pixel(card.right() + gap / 2, card.center().y()), kNavy));
        } else {
            QVERIFY(list.top() > card.bottom());
            QCOMPARE(list.width(), card.width());
            QVERIFY(card.height() >= 280);
            // White nearly from edge to edge of the main area.
            QVERIFY(near(image.pixel(width - 40, y), kWhite));
            QVERIFY(near(image.pixel(40, y), kWhite));
        }
    }

    // A window clearly taller than wide (1.3 times) stacks from 1024 too: the card across the
    // main area's width on half of it, its label sized from that width, the recent calls as
    // whole full-width rows below it. Otherwise the layouts of its width.
    void portraitStacks_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("portrait");
        QTest::newRow("1080x1920 TV") << QSize(1080, 1920) << true;
        QTest::newRow("1024x1332: 1.3 times") << QSize(1024, 1332) << true;
        QTest::newRow("1024x1331: just under") << QSize(1024, 1331) << false;
        QTest::newRow("1200x1500: 1.25 times") << QSize(1200, 1500) << false;
        QTest::newRow("1023x1920: below 1024") << QSize(1023, 1920) << false;
    }
    void portraitStacks() {
        QFETCH(QSize, size);
        QFETCH(bool, portrait);
        show(*m_panel, panel(normalTicket(), fiveLongTickets()), size);
        const QImage image = m_renderer->grab();
        const QRect card = sceneRect("callCard");
        const QRect list = sceneRect("recentCalls");
        const QRect header = sceneRect("header");
        const QRect footer = sceneRect("footer");
        const bool below = list.top() > card.bottom();
        QCOMPARE(below, portrait || size.width() < 1024);
        if (size.width() >= 1024 && !portrait) {
            QCOMPARE(list.top(), card.top());
            return;
        }
        if (!portrait)
            return; // the narrow column, checked elsewhere
        // Across the main area, edge to edge inside its padding: white near both ends.
        const int padding = card.left();
        QCOMPARE(card.right(), size.width() - 1 - padding);
        QCOMPARE(list.left(), card.left());
        QCOMPARE(list.width(), card.width());
        QVERIFY(near(image.pixel(card.left() + 40, card.center().y()), kWhite));
        QVERIFY(near(image.pixel(card.right() - 40, card.center().y()), kWhite));
        // Half of the main area each, the gap between them.
        const int main = footer.top() - header.bottom() - 1 - 2 * padding;
        QVERIFY2(qAbs(card.height() - list.height()) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(card.height()).arg(list.height())));
        QVERIFY(qAbs(card.height() + list.height() + (list.top() - card.bottom() - 1) - main) <= 1);
        // The label follows the card's width, within its caps.
        QQuickItem *cardItem = find("callCard");
        const qreal inner = cardItem->property("innerWidth").toReal();
        const int labelSize = find("ticketLabel")->property("font").value<QFont>().pixelSize();
        QCOMPARE(labelSize, qRound(qBound(40.0, inner * 0.15, 200.0)));
        QVERIFY(labelSize > 100);
        // Whole full-width rows, as many as fit, inside the list and above the footer.
        int shown = 0;
        for (QQuickItem *row : findAll("recentRow")) {
            if (!row->isVisible())
                continue;
            const QRect r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).toRect();
            QCOMPARE(r.width(), list.width());
            QVERIFY(r.top() > card.bottom() && r.bottom() <= list.bottom());
            ++shown;
        }
        QCOMPARE(shown, find("recentCalls")->property("visibleRows").toInt());
        QVERIFY(shown >= 3);
        if (size.height() >= 1920)
            QCOMPARE(shown, 5);
    }

    // The card's label is 15 % of its inner width, kept within 40..200 px; measured in ink.
    void cardLabelClamp_data() {
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<bool>("priority");
        QTest::addColumn<double>("size");
        // Padding 24 below 640 (window 320), 64 from 1280 (window 1920); border 1 or 4.
        QTest::newRow("narrow: min 40") << 288 << false << 40.0;
        QTest::newRow("middle: 15 %") << 700 << false << (700 - 2 - 2 * 64) * 0.15;
        QTest::newRow("wide: max 200") << 1600 << true << 200.0;
    }
    void cardLabelClamp() {
        QFETCH(int, cardWidth);
        QFETCH(bool, priority);
        QFETCH(double, size);
        // The card alone at its own width, as in a window this wide: that width picks the step.
        const int windowWidth = cardWidth < 600 ? 320 : 1920;
        QVariantMap props{
            {QStringLiteral("currentTicket"), priority ? priorityTicket() : normalTicket()}};
        QQuickItem *root = show(*m_card, props, QSize(cardWidth, 560), windowWidth);
        QVERIFY(root);
        QQuickItem *label = find("ticketLabel");
        QCOMPARE(label->property("font").value<QFont>().pixelSize(), qRound(size));
        const QImage image = m_renderer->grab();
        // The first glyph only: a long label runs on to the card's (purple) edge.
        QRect box = sceneRect("ticketLabel").adjusted(0, -int(size / 10), 0, int(size / 10));
        box.setWidth(int(size * 0.5));
        // Digits of JetBrains Mono stand about 0.73 em tall.
        const int ink = inkHeight(image, box, priority ? kPurple : kBlue700);
        QVERIFY2(ink > size * 0.6 && ink < size * 0.85, qPrintable(QString::number(ink)));
    }

    // Row labels: 7 % of the row's inner width within 20..40 px.
    void rowLabelClamp_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("size");
        QTest::newRow("fixed 224 row: min 20") << 639 << 20;
        QTest::newRow("fixed 256 row: min 20") << 640 << 20;
        QTest::newRow("full-width row: max 40") << 1920 << 40;
    }
    void rowLabelClamp() {
        QFETCH(int, width);
        QFETCH(int, size);
        show(*m_panel, panel(none(), {ticket("B112", "Caixa", "Guichê 5", "done")}),
             QSize(width, 900));
        QQuickItem *label = find("rowLabel");
        QCOMPARE(label->property("font").value<QFont>().pixelSize(), size);
        const QImage image = m_renderer->grab();
        QRect box = sceneRect("rowLabel").adjusted(0, -size / 10, 0, size / 10);
        box.setWidth(int(size * 0.5));
        const int ink = inkHeight(image, box, kWhite);
        QVERIFY2(ink > size * 0.6 && ink < size * 0.85, qPrintable(QString::number(ink)));
    }

    // Long names end in an ellipsis inside their boxes; the counter keeps to 45 % of its line.
    void ellipsis_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("639") << 639;
        QTest::newRow("1920") << 1920;
    }
    void ellipsis() {
        QFETCH(int, width);
        const QString longText = QStringLiteral(
            "Unidade de Atendimento ao Cidadão do Bairro Jardim das Palmeiras Zona Norte e Sul, "
            "Posto Avançado de Serviços Municipais, Estaduais e Federais da Região Metropolitana");
        QVariantMap props = panel(
            ticket("A1", longText, "Guichê Especial de Atendimento Preferencial 12", "called"));
        props.insert(QStringLiteral("unitName"), longText);
        show(*m_panel, props, QSize(width, 900));
        const QImage image = m_renderer->grab();
        for (const char *name : {"unitText", "serviceText", "windowText"})
            QVERIFY2(find(name)->property("truncated").toBool(), name);
        const QRect service = sceneRect("serviceText");
        const QRect counter = sceneRect("windowText");
        QVERIFY(counter.width() <= qCeil(find("windowText")->parentItem()->width() * 0.45));
        QVERIFY(counter.left() - service.right() - 1 >= 24);
        // Nothing of the names is drawn past the block into the status area.
        const QRect names = sceneRect("namesBlock");
        const QRect beyond(names.right() + 2, names.top(), 6, names.height());
        for (int y = beyond.top(); y <= beyond.bottom(); ++y)
            for (int x = beyond.left(); x <= beyond.right(); ++x)
                QVERIFY2(near(image.pixel(x, y), kNavy, 4), qPrintable(hex(image.pixel(x, y))));
    }

    // callPulse and dotPulse start with a call, keep going when another call replaces it, and
    // stop (back at rest) when the card empties.
    void pulsesSurviveAReplacingCall() {
        QQuickItem *root = show(*m_panel, panel(none()), QSize(1280, 800));
        QQuickItem *pulse = find("callPulseTarget");
        QQuickItem *glow = find("callGlow");
        QQuickItem *dot = find("pillDot");
        QCOMPARE(pulse->scale(), 1.0);

        root->setProperty("currentTicket", normalTicket());
        m_renderer->advance(650);
        const qreal scale = pulse->scale();
        QVERIFY(scale > 1.0 && scale < 1.02);
        QVERIFY(glow->opacity() > 0);
        QVERIFY(dot->opacity() < 1);

        root->setProperty("currentTicket", priorityTicket());
        QCOMPARE(pulse->scale(), scale); // not restarted
        m_renderer->advance(650);
        QVERIFY(pulse->scale() > scale); // and still running, now at the peak
        // 2 % wider, to the nearest pixel each side.
        QCOMPARE(pulse->width() * (pulse->scale() - 1), 2.0 * qRound(pulse->width() * 0.01));
        // The shadows are not scaled with the card but follow its outline.
        const QRectF outline = pulse->mapRectToScene(pulse->boundingRect());
        const QRectF drawn = glow->mapRectToScene(glow->property("imageRect").toRectF());
        const QVariantMap patch = glow->property("patch").toMap();
        QVERIFY(qAbs(drawn.left() + patch["marginLeft"].toReal() - outline.left()) <= 0.5);
        QVERIFY(qAbs(drawn.right() - patch["marginRight"].toReal() - outline.right()) <= 0.5);
        QVERIFY(qAbs(drawn.top() + patch["marginTop"].toReal() - outline.top()) <= 0.5);
        QVERIFY(qAbs(drawn.bottom() - patch["marginBottom"].toReal() - outline.bottom()) <= 0.5);

        root->setProperty("currentTicket", none());
        QCOMPARE(pulse->scale(), 1.0);
        QCOMPARE(glow->opacity(), 0.0);
        QCOMPARE(dot->opacity(), 1.0);

        // A call to the empty card starts from the first frame.
        root->setProperty("currentTicket", normalTicket());
        m_renderer->advance(16);
        QVERIFY(pulse->scale() < 1.001);
    }

    // Over a whole pulse at its pace (15 steps a second) the card grows only by whole pixels
    // across, to the peak and back, and the shadows' cross-fade moves only in steps of 1/32: a
    // step that would show no change changes nothing, so nothing is repainted for it.
    void pulseChangesOnlyWhatShows() {
        show(*m_panel, panel(normalTicket()), QSize(1920, 1080));
        QQuickItem *pulse = find("callPulseTarget");
        QQuickItem *glow = find("callGlow");
        const qreal width = pulse->width();
        const int peak = 2 * qRound(width * 0.01); // the card's growth at scale 1.02
        qreal scale = pulse->scale();
        qreal opacity = glow->opacity();
        int steps = 0, rescaled = 0, faded = 0, widest = 0;
        for (int ms = 0; ms < 2600; ms += 66, ++steps) {
            m_renderer->advance(66);
            const qreal grown = width * (pulse->scale() - 1);
            QVERIFY2(qAbs(grown - qRound(grown)) < 1e-6 && qRound(grown) % 2 == 0,
                     qPrintable(QString::number(grown)));
            widest = qMax(widest, qRound(grown));
            const qreal fade = qAbs(glow->opacity() - opacity);
            QVERIFY2(fade == 0 || fade > 1.0 / 32 - 1e-9, qPrintable(QString::number(fade)));
            rescaled += pulse->scale() != scale;
            faded += fade > 0;
            scale = pulse->scale();
            opacity = glow->opacity();
        }
        QCOMPARE(widest, peak);
        QVERIFY(scale < 1.001); // back at rest after the whole pulse
        QVERIFY2(rescaled <= peak && faded <= 32 * 2,
                 qPrintable(QStringLiteral("%1 of %2 steps rescale the card, %3 fade")
                                .arg(rescaled)
                                .arg(steps)
                                .arg(faded)));
    }

    // The card's face and the pill stay whole at every step of the swell: under the software
    // renderer a scaled rounded rectangle showed a seam below its corner or across its ends, and
    // notches along its arcs.
    void cardCornersStayWholeThroughThePulse() {
        show(*m_panel, panel(normalTicket()), QSize(1920, 1080));
        QQuickItem *pill = find("pillDot")->parentItem()->parentItem();
        for (int ms = 0; ms < 1300; ms += 33) {
            m_renderer->advance(33);
            const QImage image = m_renderer->grab();
            // Nothing of the white face shows through the pill's straight part or across the
            // middle of its rounded ends; its texts are never white.
            const QRect p = pill->mapRectToScene(pill->boundingRect()).toAlignedRect();
            const int r = p.height() / 2;
            QList<QPoint> inPill;
            for (int y = p.top() + 3; y <= p.bottom() - 3; ++y)
                for (int x = p.left() + r; x <= p.right() - r; ++x)
                    inPill << QPoint(x, y);
            for (int x = p.left() + 3; x <= p.right() - 3; ++x)
                inPill << QPoint(x, p.center().y());
            for (const QPoint at : inPill)
                QVERIFY2(image.pixel(at) != qRgb(255, 255, 255),
                         qPrintable(QStringLiteral("%1 ms: pill (%2, %3)")
                                        .arg(ms + 33)
                                        .arg(at.x() - p.left())
                                        .arg(at.y() - p.top())));
            const QRectF face = find("cardFace")->mapRectToScene(find("cardFace")->boundingRect());
            const int left = qCeil(face.left()), top = qCeil(face.top());
            // Where the top left corner's arc ends, below it, and beside it along the top edge.
            for (const QRect block :
                 {QRect(left + 24, top + 22, 5, 15), QRect(left + 3, top + 40, 40, 20),
                  QRect(left + 30, top + 3, 40, 18)}) {
                for (int y = block.top(); y <= block.bottom(); ++y)
                    for (int x = block.left(); x <= block.right(); ++x)
                        QVERIFY2(near(image.pixel(x, y), kWhite, 6),
                                 qPrintable(QStringLiteral("%1 ms (%2, %3) %4")
                                                .arg(ms + 33)
                                                .arg(x - left)
                                                .arg(y - top)
                                                .arg(hex(image.pixel(x, y)))));
            }
        }
    }

    // The card is opaque, so its shadows are drawn only around it. With the card hidden at the
    // pulse's peak, the page shows where the card was, the glow tints it just outside the card,
    // and where the parts of the glow meet no row or column is drawn twice or left out.
    void shadowsLeaveOutWhatTheCardCovers() {
        show(*m_panel, panel(normalTicket()), QSize(1536, 864)); // the card ends off whole pixels
        m_renderer->advance(1300);
        find("cardFace")->setVisible(false);
        find("callPulseTarget")->setVisible(false);
        const QImage image = m_renderer->grab();
        const QRect card = sceneRect("callCard");
        for (const QPoint p :
             {card.center(), card.topLeft() + QPoint(40, 40), card.bottomRight() - QPoint(40, 40)})
            QVERIFY2(near(image.pixel(p), kNavy, 2), qPrintable(hex(image.pixel(p))));
        const QRgb below = image.pixel(card.center().x(), card.bottom() + 12);
        QVERIFY2(!near(below, kNavy, 24), qPrintable(hex(below)));
        // Left of the card the glow changes smoothly down its whole height.
        const int x = card.left() - 20;
        for (int y = card.top() + 1; y < card.bottom(); ++y) {
            const int step = qAbs(qGreen(image.pixel(x, y)) - qGreen(image.pixel(x, y - 1)));
            QVERIFY2(step <= 2,
                     qPrintable(QStringLiteral("y %1: %2 after %3")
                                    .arg(y)
                                    .arg(hex(image.pixel(x, y)), hex(image.pixel(x, y - 1)))));
        }
    }

    // Each of the card's shadows is blurred once: not for a size the card passes through while
    // the screen is built, nor again on the pulse's frames or for a call replacing another; the
    // shadow at rest only when shown. At a size no other case shows, so that nothing is in the
    // engine's image cache yet.
    void eachShadowIsBlurredOnce() {
        auto *provider = dynamic_cast<zentrova::ShadowImageProvider *>(
            m_renderer->engine().imageProvider(QLatin1String(zentrova::ShadowImageProvider::kId)));
        QVERIFY(provider);
        const int before = provider->renderCount();
        QQuickItem *root = show(*m_panel, panel(normalTicket()), QSize(1700, 1000));
        m_renderer->grab();
        QSet<QUrl> sources;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            const QUrl source = item->property("source").toUrl();
            if (source.scheme() == QLatin1String("image") &&
                source.host() == QLatin1String(zentrova::ShadowImageProvider::kId))
                sources.insert(source);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(m_renderer->root());
        // Under a call: shadow-xl and the call's glow. The card's shadow at rest is hidden and
        // holds no image.
        QCOMPARE(sources.size(), 2);
        const int laidOut = provider->renderCount();
        QCOMPARE(laidOut - before, sources.size());
        for (int ms = 0; ms < 2600; ms += 200) {
            m_renderer->advance(200);
            m_renderer->grab();
        }
        root->setProperty("currentTicket", priorityTicket());
        m_renderer->grab();
        QCOMPARE(provider->renderCount(), laidOut);

        // Emptied, the card shows its shadow at rest, blurred now; the pulsing pair keeps its
        // images, so the next call shows without a blur before its frame.
        root->setProperty("currentTicket", none());
        m_renderer->grab();
        sources.clear();
        walk(m_renderer->root());
        QCOMPARE(sources.size(), 3);
        QCOMPARE(provider->renderCount(), laidOut + 1);
        root->setProperty("currentTicket", normalTicket());
        m_renderer->grab();
        QCOMPARE(provider->renderCount(), laidOut + 1);
        // Nor is the shadow at rest kept once a call hides it: emptied again, the card blurs it
        // anew.
        root->setProperty("currentTicket", none());
        m_renderer->grab();
        QCOMPARE(provider->renderCount(), laidOut + 2);
    }

    // The glow image at the pulse's peak tints the navy around the card.
    void glowIsDrawnAtThePeak() {
        show(*m_panel, panel(normalTicket()), QSize(1920, 1080));
        const QRect card = sceneRect("callCard");
        const QPoint below(card.center().x(), card.bottom() + 20);
        const QRgb rest = m_renderer->grab().pixel(below);
        m_renderer->advance(1300);
        const QRgb peak = m_renderer->grab().pixel(below);
        // The glow is state-called-strong (#B47A11): more red than the navy at rest.
        QVERIFY2(qRed(peak) > qRed(rest) + 10, qPrintable(hex(rest) + " " + hex(peak)));
        m_renderer->advance(1300);
    }

    // Under a dark preference only the card's fg-3 texts change on the panel screen.
    void darkSchemeChangesOnlyTheCardGreys_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void darkSchemeChangesOnlyTheCardGreys() {
        QFETCH(bool, dark);
        m_renderer->setDark(dark);
        show(*m_panel, panel(none()), QSize(1280, 800));
        const QImage image = m_renderer->grab();
        m_renderer->setDark(false);
        const QRect card = sceneRect("callCard");
        const QRect text(card.left() + 24, card.center().y() - 20, card.width() - 48, 40);
        QCOMPARE(contains(image, text, QColor("#6B7689")), !dark);
        QCOMPARE(contains(image, text, QColor("#7A859A")), dark);
        QVERIFY(near(image.pixel(4, sceneRect("header").bottom() + 6), kNavy));
        QVERIFY(near(image.pixel(640, sceneRect("footer").bottom() - 3), kFooter));
    }

    // Text is antialiased in grey under every backend: no orange or blue fringes on the white
    // texts of the navy screen nor on the ink of the white card.
    void textHasNoColourFringes_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        QTest::newRow("unit name, white on navy") << "unitText" << kNavy << kWhite;
        QTest::newRow("service, ink on white") << "serviceText" << kWhite << QColor("#0E1A2B");
        QTest::newRow("counter, ink on white") << "windowText" << kWhite << QColor("#0E1A2B");
    }
    void textHasNoColourFringes() {
        QFETCH(QString, item);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        show(*m_panel, panel(normalTicket()), QSize(1280, 800));
        const QImage image = m_renderer->grab();
        const QRect rect = sceneRect(item.toLatin1().constData());
        QVERIFY(pixelsOtherThan(image, rect, background, 8) > 20); // there is text to look at
        const int fringes = fringePixels(image, rect, background, text);
        QVERIFY2(fringes <= 2, qPrintable(QString::number(fringes)));
    }

    // Below 1024 a row's counter keeps its number, its middle column is drawn whole or not at
    // all, and its pill is never cut; only whole rows show in the strip's window.
    void narrowRows_data() {
        QTest::addColumn<int>("width");
        for (int w : {639, 640, 700, 800, 1023})
            QTest::addRow("%d", w) << w;
    }
    void narrowRows() {
        QFETCH(int, width);
        show(*m_panel, panel(normalTicket(), fiveLongTickets()), QSize(width, 900));
        const QImage image = m_renderer->grab();
        const QRect strip = sceneRect("recentStrip");
        const QRect window(0, 0, width, 900);
        const QList<QQuickItem *> rows = findAll("recentRow");
        QCOMPARE(rows.size(), 5);
        int whole = 0;
        for (QQuickItem *row : rows) {
            const QRect r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).toRect();
            if (!strip.intersects(r))
                continue;
            // A row in the window is wholly in it.
            QVERIFY2(strip.contains(r) && window.contains(r),
                     qPrintable(QStringLiteral("row cut at %1").arg(r.right())));
            ++whole;
            const QString full = row->property("window").toString();
            QList<QQuickItem *> parts;
            collect(row, "rowWindow", parts);
            QQuickItem *counter = parts.value(0);
            const QString shown = counter->property("text").toString();
            // A counter ending in a number shows that number, uncut.
            if (full.back().isDigit()) {
                QVERIFY2(!counter->property("truncated").toBool(), qPrintable(shown));
                QVERIFY2(full.endsWith(shown), qPrintable(shown));
            }
            const QRect counterRect =
                counter->mapRectToScene(QRectF(0, 0, counter->width(), counter->height())).toRect();
            parts.clear();
            collect(row, "rowMiddle", parts);
            QQuickItem *middle = parts.value(0);
            parts.clear();
            collect(row, "rowPill", parts);
            QQuickItem *pill = parts.value(0);
            if (middle->isVisible() && pill->isVisible()) {
                // The whole pill lies clear of the counter.
                const QRect p =
                    pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height())).toRect();
                QVERIFY2(
                    p.right() < counterRect.left(),
                    qPrintable(QStringLiteral("%1 %2").arg(p.right()).arg(counterRect.left())));
                QVERIFY(pill->width() >= pill->childItems().value(0)->implicitWidth());
            }
            if (!middle->isVisible()) {
                // Nothing of it is drawn: between label and counter only the row's own colour.
                QList<QQuickItem *> labels;
                collect(row, "rowLabel", labels);
                const QRect l = labels.value(0)
                                    ->mapRectToScene(QRectF(0, 0, labels.value(0)->width(),
                                                            labels.value(0)->height()))
                                    .toRect();
                const QRect gap(l.right() + 4, r.top() + 4, counterRect.left() - l.right() - 8,
                                r.height() - 8);
                const QRgb rowColour = image.pixel(gap.left(), gap.top());
                QCOMPARE(pixelsOtherThan(image, gap, rowColour, 2), 0);
            }
        }
        QVERIFY(whole >= 1);
        QCOMPARE(whole, find("recentCalls")->property("visibleRows").toInt());
    }

    // From 1024 the stack shows only rows that fit whole above the footer, as many as fit.
    void wholeRowsOnly_data() {
        QTest::addColumn<QSize>("size");
        for (QSize s : {QSize(1366, 768), QSize(1280, 720), QSize(1024, 600), QSize(1280, 1024),
                        QSize(1920, 1080), QSize(1536, 700)})
            QTest::addRow("%dx%d", s.width(), s.height()) << s;
    }
    void wholeRowsOnly() {
        QFETCH(QSize, size);
        show(*m_panel, panel(normalTicket(), fiveLongTickets()), size);
        const QImage image = m_renderer->grab();
        const QRect list = sceneRect("recentCalls");
        const QRect footer = sceneRect("footer");
        QVERIFY(list.bottom() < footer.top());
        int bottom = sceneRect("recentStack").top();
        int shown = 0;
        QQuickItem *nextHidden = nullptr;
        for (QQuickItem *row : findAll("recentRow")) {
            if (!row->isVisible()) {
                if (!nextHidden)
                    nextHidden = row;
                continue;
            }
            const QRect r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).toRect();
            QVERIFY2(
                r.bottom() <= list.bottom() && r.bottom() < size.height(),
                qPrintable(QStringLiteral("row cut: %1 > %2").arg(r.bottom()).arg(list.bottom())));
            bottom = r.bottom();
            ++shown;
        }
        QVERIFY(shown >= 1);
        // The first row left out would not have fitted.
        if (nextHidden)
            QVERIFY(bottom + 10 + nextHidden->implicitHeight() > list.bottom() + 1);
        else
            QCOMPARE(shown, 5);
        // Under the last row down to the footer: the navy page only, no sliver of a row.
        const QRect below(list.left(), bottom + 2, list.width(), footer.top() - bottom - 3);
        QCOMPARE(pixelsOtherThan(image, below, kNavy, 2), 0);
    }

    // Where the window is shorter than the screen needs, the card gives way first, down to
    // 280 px: header, card, list and footer all in the window. Only below that does the content
    // run past the window's bottom, and then a bar at the right edge says so. (With five calls
    // and a priority row the column layout needs 685 px from 640 px of width, 610 below.)
    void shortWindowsShowTheWholePanel_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fits");
        QTest::newRow("800x700: the card gives way") << QSize(800, 700) << true;
        QTest::newRow("800x690: the card gives way") << QSize(800, 690) << true;
        QTest::newRow("639x620") << QSize(639, 620) << true;
        QTest::newRow("1023x720") << QSize(1023, 720) << true;
        QTest::newRow("1024x600: row layout") << QSize(1024, 600) << true;
        QTest::newRow("800x600 first window: runs past") << QSize(800, 600) << false;
        QTest::newRow("639x600: runs past") << QSize(639, 600) << false;
        QTest::newRow("800x480: runs past") << QSize(800, 480) << false;
    }
    void shortWindowsShowTheWholePanel() {
        QFETCH(QSize, size);
        QFETCH(bool, fits);
        show(*m_panel, panel(normalTicket(), fiveLongTickets()), size);
        const QImage image = m_renderer->grab();
        const QRect card = sceneRect("callCard");
        const QRect list = sceneRect("recentCalls");
        const QRect footer = sceneRect("footer");
        QVERIFY(card.height() >= 280);
        if (size.width() < 1024)
            QVERIFY(list.top() > card.bottom());
        // Beside the header, at the right edge: the navy page, or the scroll bar over it.
        const QRgb edge = image.pixel(size.width() - 2, 8);
        if (fits) {
            QCOMPARE(footer.bottom(), size.height() - 1);
            QVERIFY(list.bottom() < footer.top());
            const QRgb foot = image.pixel(size.width() / 2, footer.bottom() - 3);
            QVERIFY2(near(foot, kFooter), qPrintable(hex(foot)));
            QVERIFY(near(image.pixel(card.center()), kWhite));
            QVERIFY2(near(edge, kNavy), qPrintable(hex(edge)));
        } else {
            QCOMPARE(card.height(), 280);
            QVERIFY(footer.bottom() > size.height() - 1);
            QVERIFY2(qGray(edge) > qGray(kNavy.rgb()) + 30, qPrintable(hex(edge)));
        }
    }

    // The card's bottom line: a plain size taking over from a scale size keeps its ratio.
    void serviceLineHeight_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("lineHeight");
        QTest::newRow("639: 18 px") << 639 << 28.0;
        QTest::newRow("640: 20 px") << 640 << 28.0;
        QTest::newRow("1024: 24 px") << 1024 << 32.0;
        QTest::newRow("1280: 24 px") << 1280 << 32.0;
        QTest::newRow("1536: 32 px after 24") << 1536 << 32.0 * 32 / 24;
        QTest::newRow("1920: 32 px after 24") << 1920 << 32.0 * 32 / 24;
    }
    void serviceLineHeight() {
        QFETCH(int, width);
        QFETCH(double, lineHeight);
        show(*m_panel, panel(normalTicket()), QSize(width, 1000));
        QQuickItem *service = find("serviceText");
        // The box is the line height give or take the rounding of the font's own height (and
        // far from the 1.5 x 32 = 48 px a plain size would take).
        QVERIFY2(qAbs(service->height() - lineHeight) < 1,
                 qPrintable(QString::number(service->height())));
        // The counter beside it keeps its own 1.25.
        QQuickItem *counter = find("windowText");
        const int size = counter->property("font").value<QFont>().pixelSize();
        QVERIFY2(qAbs(counter->height() - 1.25 * size) < 1,
                 qPrintable(QString::number(counter->height())));
    }

    void sevenTicketsShowFive() {
        QVariantList tickets;
        for (int i = 0; i < 7; ++i)
            tickets << ticket(QStringLiteral("A%1").arg(i), "Geral", "Guichê 1", "done");
        show(*m_panel, panel(none(), tickets), QSize(1920, 1080));
        const auto rows = findAll("rowLabel");
        int shown = 0;
        for (QQuickItem *row : rows)
            shown += row->isVisible() ? 1 : 0;
        QCOMPARE(shown, 5);
    }
};

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    TestPanelScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panelscreen.moc"
