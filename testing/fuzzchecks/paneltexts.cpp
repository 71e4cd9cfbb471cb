#include "testing/fuzzchecks/fuzzcheck.h"

#include "common/jsontext.h"
#include "core/recentcalls.h"
#include "core/records.h"
#include "core/statusstore.h"
#include "core/unitstore.h"
#include "testing/scene/scenerenderer.h"
#include "ui/shadowimageprovider.h"

#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cctype>

Q_IMPORT_QML_PLUGIN(Zentrova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zentrova_CorePlugin)

namespace zentrova::fuzz {

namespace {

// The layout's width steps and either side of them, at the heights of the gallery and of
// waiting-room TVs.
const QSize windowSizes[] = {{639, 900},  {640, 900},  {800, 600},  {1024, 768},
                             {1280, 720}, {1366, 768}, {1536, 864}, {1920, 1080}};

// The shadows' images depend on the layout's sizes alone, which come back from input to input:
// each is blurred once, by the panel's own provider, and kept, so that the time goes to the texts.
class KeptShadows : public QQuickImageProvider {
public:
    KeptShadows()
        : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override {
        {
            const QMutexLocker lock(&m_mutex);
            if (const auto it = m_images.constFind(id); it != m_images.cend()) {
                if (size)
                    *size = it->size();
                return *it;
            }
        }
        QImage image = m_provider.requestImage(id, size, requestedSize);
        const QMutexLocker lock(&m_mutex);
        if (m_bytes + image.sizeInBytes() <= keptBytes) {
            m_images.insert(id, image);
            m_bytes += image.sizeInBytes();
        }
        return image;
    }

private:
    static constexpr qsizetype keptBytes = 256 * 1024 * 1024;
    ShadowImageProvider m_provider; // requests may come from the engine's image thread
    QMutex m_mutex;
    QHash<QString, QImage> m_images;
    qsizetype m_bytes = 0;
};

// Service records as the panel holds them, and the panel screen drawing them: made once per
// process (an engine per input would be far too slow), given new data for every input.
struct Scene {
    // Before the renderer: the screen it shows reads them to the end.
    RecentCalls calls;
    gallery::SceneRenderer renderer;
    QQmlComponent component{&renderer.engine()};
    QQuickItem *panel = nullptr;
    UnitStore units;
    QSize size;
    bool dark = false;
    // Warnings of the QML engine while an input is drawn (a failing binding, a binding loop).
    QStringList warnings;
    bool capturing = false;
    QtMessageHandler previousHandler = nullptr;
};

Scene *current = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (current && current->capturing) {
        // The engine's own (a binding's error or loop, a failing script), not the font
        // machinery's notes on scripts it shapes without OpenType.
        const QLatin1String category(context.category ? context.category : "");
        const bool fromQml = category.startsWith(QLatin1String("qml")) ||
                             category.startsWith(QLatin1String("js")) ||
                             message.contains(QLatin1String("qrc:/"));
        if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
            current->warnings << message;
        return;
    }
    if (current && current->previousHandler)
        current->previousHandler(type, context, message);
}

QGuiApplication &application() {
    // The libFuzzer driver has no application of its own; the regression test has one.
    static int argc = 1;
    static char name[] = "fuzz_paneltexts";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication *app =
        QCoreApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    check(gui != nullptr, "the screens are drawn in a QGuiApplication");
    return app ? *app : *gui;
}

Scene &scene() {
    if (current)
        return *current;
    application();
    // The software scene graph, as the panel draws on machines without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    current = new Scene;
    QQmlEngine &engine = current->renderer.engine();
    engine.removeImageProvider(QLatin1String(ShadowImageProvider::kId));
    engine.addImageProvider(QLatin1String(ShadowImageProvider::kId), new KeptShadows);
    current->component.setData("import Zentrova.Ui\nPanelScreen {}\n",
                               QUrl(QStringLiteral("qrc:/fuzz/Panel.qml")));
    current->size = windowSizes[0];
    current->panel = current->renderer.show(current->component, {}, current->size);
    if (!current->panel)
        std::fprintf(stderr, "%s\n", qPrintable(current->renderer.errorString()));
    check(current->panel != nullptr, "the panel screen is created");
    current->previousHandler = qInstallMessageHandler(captureMessage);
    // Gone before the application's windowing system (the regression test ends its own).
    qAddPostRoutine([] {
        qInstallMessageHandler(current->previousHandler);
        delete current;
        current = nullptr;
    });
    return *current;
}

// A JSON string holding `raw` as the service would send it: bytes as they are (also UTF-8 that is
// not valid), quotes and control bytes escaped, a backslash kept where it starts a \uXXXX escape
// (lone surrogates included) and escaped elsewhere.
QByteArray jsonString(const QByteArray &raw) {
    QByteArray out = "\"";
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            bool escape = i + 5 < raw.size() && raw.at(i + 1) == 'u';
            for (qsizetype k = i + 2; escape && k < i + 6; ++k)
                escape = std::isxdigit(static_cast<unsigned char>(raw.at(k)));
            out += escape ? "\\" : "\\\\";
        } else if (quint8(c) < 0x20) {
            out += "\\u00" + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out + '"';
}

// The members of a ticket record; a text the input does not reach is left out of the record.
QByteArray ticketRecord(const QList<QByteArray> &texts, qsizetype first, const char *status,
                        int weight) {
    static const char *const names[] = {"label", "service", "window"};
    QByteArray out = "{";
    for (int i = 0; i < 3; ++i) {
        if (first + i < texts.size())
            out += '"' + QByteArray(names[i]) + "\":" + jsonString(texts.at(first + i)) + ',';
    }
    if (status)
        out += "\"status\":\"" + QByteArray(status) + "\",";
    return out + "\"priority_weight\":" + QByteArray::number(weight) + '}';
}

QJsonObject restBody(const QByteArray &body) {
    // As the service client reads a body: an object, or nothing the panel can use.
    return QJsonDocument::fromJson(body).object();
}

bool visibleInScene(QQuickItem *item) {
    return item->isVisible() && item->window() != nullptr;
}

void collect(QQuickItem *item, const char *name, QList<QQuickItem *> &out) {
    if (item->objectName() == QLatin1String(name))
        out << item;
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

QList<QQuickItem *> findAll(QQuickItem *root, const char *name) {
    QList<QQuickItem *> out;
    collect(root, name, out);
    return out;
}

QQuickItem *findChild(QQuickItem *root, const char *name) {
    const QList<QQuickItem *> all = findAll(root, name);
    return all.isEmpty() ? nullptr : all.first();
}

void collectTexts(QQuickItem *item, QList<QQuickItem *> &out) {
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickText"))
        out << item;
    for (QQuickItem *child : item->childItems())
        collectTexts(child, out);
}

// Where a Text draws its line, in scene coordinates: its content's width placed in the box as
// the alignment in force puts it (a right-to-left text is right-aligned unless told otherwise),
// less the letter spacing after the last letter, which draws nothing, and cut at the box when
// the Text clips.
QRectF inkRect(QQuickItem *text) {
    const qreal contentWidth = text->property("contentWidth").toReal();
    const QFont font = text->property("font").value<QFont>();
    const qreal trailing = font.letterSpacingType() == QFont::AbsoluteSpacing
                               ? std::max<qreal>(0, font.letterSpacing())
                               : 0;
    const qreal left = text->property("leftPadding").toReal();
    const qreal room = text->width() - left - text->property("rightPadding").toReal();
    const int align = text->property("effectiveHorizontalAlignment").toInt();
    qreal x = left;
    if (align & Qt::AlignRight)
        x = left + room - contentWidth;
    else if (align & Qt::AlignHCenter)
        x = left + (room - contentWidth) / 2;
    QRectF ink(x, 0, std::max<qreal>(0, contentWidth - trailing), text->height());
    if (text->clip())
        ink &= QRectF(0, 0, text->width(), text->height());
    return text->mapRectToScene(ink);
}

QRectF boxRect(QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool drawsSomething(QQuickItem *text) {
    return text && visibleInScene(text) && !text->property("text").toString().isEmpty() &&
           inkRect(text).width() > 0;
}

// Two texts of one line never draw over each other: `left` ends where `right` begins, or before.
bool apart(QQuickItem *left, QQuickItem *right) {
    if (!drawsSomething(left) || !drawsSomething(right))
        return true;
    return inkRect(left).right() <= inkRect(right).left() + 0.5;
}

// A text with every character outside printable ASCII as \uXXXX, for a finding's message.
QByteArray escaped(const QString &text) {
    QByteArray out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out;
}

// The item's and its named ancestors' object names, for a finding's message.
QString path(QQuickItem *item) {
    QStringList names;
    for (; item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            names.prepend(item->objectName());
    }
    return names.join(QLatin1Char('/'));
}

void report(const Scene &s, const char *what) {
    for (const QString &w : s.warnings)
        std::fprintf(stderr, "warning: %s\n", qPrintable(w));
    check(false, what);
}

void verify(Scene &s, bool ok, const char *what) {
    if (!ok)
        report(s, what);
}

} // namespace

// The texts of the service drawn by the real panel screen. The first byte chooses the window
// size (bits 0-2), the dark theme (bit 3), whether a call is being shown (bit 4), whether it is
// priority (bit 5) and the statuses and priority of the listed calls and the connection status
// (bits 6-7). The rest is split at line feeds (a control character, which the panel drops from
// every text anyway) into texts: the call's label, service and counter, the unit's and the
// workspace's names, then label, service and counter of up to five listed calls. They reach the
// screen through the service's records, decoded as the panel decodes them (the REST bodies and
// the call event's data), and the screen is drawn at once. A text must never break the drawing,
// nor make a label cut with an ellipsis draw beyond its box, nor two texts of a line draw over
// each other, nor make the screen's QML warn.
void panelTexts(const std::uint8_t *data, std::size_t size) {
    Scene &s = scene();
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const quint8 settings = input.isEmpty() ? 0 : quint8(input.at(0));
    const QList<QByteArray> texts =
        input.size() > 1 ? input.mid(1).split('\n').mid(0, 20) : QList<QByteArray>();

    const QSize windowSize = windowSizes[settings & 7];
    const bool dark = settings & 8;
    const bool calling = settings & 16;
    const int callWeight = (settings & 32) ? 5 : 0;
    const int pattern = settings >> 6;

    // The panel record, then the ticket list, then the call event, as the controller and the
    // live call handling take them in.
    const auto name = [&](qsizetype index) {
        return index < texts.size() ? "\"name\":" + jsonString(texts.at(index)) + ','
                                    : QByteArray();
    };
    const QByteArray panelBody = "{\"unit\":{" + name(3) +
                                 "\"id\":17,\"min_priority_weight\":1},\"workspace\":{" + name(4) +
                                 "\"id\":3}}";
    static const char *const statuses[] = {"called", "serving", "done", "skipped", nullptr};
    QByteArray listBody = "{\"tickets\":[";
    for (int i = 0; i < 5 && 5 + 3 * i < texts.size(); ++i) {
        if (i > 0)
            listBody += ',';
        listBody +=
            ticketRecord(texts, 5 + 3 * i, statuses[(i + pattern) % 5], (i + pattern) % 2 ? 5 : 0);
    }
    listBody += "]}";
    const QByteArray eventData = "{\"ticket\":" + ticketRecord(texts, 0, "done", callWeight) + '}';

    const records::Panel panel = records::decodePanel(restBody(panelBody));
    s.units.setUnit(panel.unit);
    s.units.setWorkspace(panel.workspace);
    s.calls.clear();
    s.calls.setMinPriorityWeight(panel.unit ? panel.unit->minPriorityWeight : std::nullopt);
    s.calls.load(records::decodeTicketList(restBody(listBody)));
    if (calling) {
        // A call event's data arrives as a JSON text inside the frame.
        if (const auto data = parseJsonText(eventData)) {
            if (const std::optional<Ticket> ticket = records::decodeEventTicket(*data))
                s.calls.call(*ticket);
        }
    }

    s.warnings.clear();
    s.capturing = true;
    if (windowSize != s.size) {
        s.renderer.resize(windowSize);
        s.size = windowSize;
    }
    if (dark != s.dark) {
        s.renderer.setDark(dark);
        s.dark = dark;
    }
    QQuickItem *root = s.panel;
    static const ConnectionStatus::Value connection[] = {
        ConnectionStatus::Online, ConnectionStatus::Connecting, ConnectionStatus::Offline,
        ConnectionStatus::Online};
    root->setProperty("workspaceName", s.units.workspaceName());
    root->setProperty("unitName", s.units.unitName());
    root->setProperty("status", int(connection[pattern]));
    root->setProperty("currentTicket", s.calls.current());
    root->setProperty("calls", QVariant::fromValue(&s.calls));
    root->setProperty("waitingCount", 12);
    root->setProperty("avgWaitMinutes", 7);
    const bool rendered = s.renderer.render();
    // The rows the last input's list made go with deleteLater, which only an event loop's
    // return carries out: without one here they would pile up input after input.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    s.capturing = false;

    verify(s, rendered, "the frame renders");
    verify(s, s.renderer.window()->size() == windowSize && root->size() == QSizeF(windowSize),
           "the screen fills the window");
    verify(s, s.warnings.isEmpty(), "the screen draws the texts without a warning");

    // What the card and the rows show is what was decoded.
    QQuickItem *ticketLabel = findChild(root, "ticketLabel");
    verify(s, ticketLabel != nullptr, "the card has its label");
    const std::optional<Ticket> &call = s.calls.currentTicket();
    verify(s, ticketLabel->property("text").toString() == (call ? call->labelText() : QString()),
           "the card shows the call's label");

    QList<QQuickItem *> drawn;
    collectTexts(root, drawn);
    for (QQuickItem *text : std::as_const(drawn)) {
        // Text.ElideNone: drawn whole, cut only by what clips it.
        if (text->property("elide").toInt() == Qt::ElideNone)
            continue;
        const QRectF ink = inkRect(text);
        const QRectF box = boxRect(text);
        if (ink.width() > 0 && (ink.left() < box.left() - 0.5 || ink.right() > box.right() + 0.5)) {
            std::fprintf(stderr, "%s '%s': ink %.1f..%.1f, box %.1f..%.1f\n",
                         qPrintable(path(text)),
                         escaped(text->property("text").toString()).constData(), ink.left(),
                         ink.right(), box.left(), box.right());
            report(s, "a text cut with an ellipsis stays within its box");
        }
    }

    if (call) {
        verify(s, apart(findChild(root, "serviceText"), findChild(root, "windowText")),
               "the card's service and counter stay apart");
    }
    for (QQuickItem *row : findAll(root, "recentRow")) {
        if (!visibleInScene(row))
            continue;
        QQuickItem *label = findChild(row, "rowLabel");
        QQuickItem *service = findChild(row, "rowService");
        QQuickItem *counter = findChild(row, "rowWindow");
        verify(s, apart(label, counter), "a row's label and counter stay apart");
        verify(s, apart(label, service) && apart(service, counter),
               "a row's service stays between its label and counter");
    }
}

} // namespace zentrova::fuzz
