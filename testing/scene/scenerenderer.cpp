#include "testing/scene/scenerenderer.h"

#include "host/scenegraphbackend.h"
#include "ui/bundledfonts.h"
#include "ui/interfacescale.h"
#include "ui/panelformat.h"
#include "ui/shadowimageprovider.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <QtQml/qqml.h>

#include <map>

namespace zentrova::gallery {

void ManualAnimationDriver::advanceBy(qint64 ms) {
    m_elapsed += ms;
    advance();
}

struct SceneRenderer::Private {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QPointer<QQuickItem> root;
    ManualAnimationDriver driver;
    QString error;
    // One setter per Theme input, compiled once: a renderer that changes the width or theme for
    // every frame would otherwise spend more on compiling than on drawing.
    std::map<QByteArray, std::unique_ptr<QQmlComponent>> themeSetters;

    void setThemeInput(const char *name, const QVariant &value);
};

SceneRenderer::SceneRenderer()
    : d(std::make_unique<Private>()) {
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    useGreyscaleTextAntialiasing();
    loadBundledFonts();
    d->engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    registerShadowImageProvider(d->engine);
    // Thursday 5 March 2026, 09:05:03: a fixed reading keeps every image reproducible.
    installWallClock(d->engine, WallClock::fixedAt(QDateTime(QDate(2026, 3, 5), QTime(9, 5, 3))));
    // Installed before the first window, so the scene graph's own driver does not take over.
    d->driver.install();
    d->window = std::make_unique<QQuickWindow>();
    d->window->setColor(Qt::black);
}

SceneRenderer::~SceneRenderer() {
    closeWindow();
    d->driver.uninstall();
}

void SceneRenderer::closeWindow() {
    delete d->root;
    // Qt 6.4's software scene graph frees an image's texture only at a frame after the image
    // goes, and the window purges the image cache only as it goes itself: without a purge and a
    // frame first, the textures of the images still cached would be lost.
    if (d->window->isVisible()) {
        d->window->releaseResources();
        render();
    }
    d->window.reset();
}

void SceneRenderer::setScale(qreal platformRatio, qreal interfaceFactor) {
    // Scale factors apply to windows made after them.
    closeWindow();
    QHighDpiScaling::setScreenFactor(QGuiApplication::primaryScreen(), platformRatio);
    setInterfaceScale(interfaceFactor);
    d->window = std::make_unique<QQuickWindow>();
    d->window->setColor(Qt::black);
}

QQmlEngine &SceneRenderer::engine() {
    return d->engine;
}

// Sets an input of the Theme singleton, reached the way screens reach it: through the module's
// import.
void SceneRenderer::Private::setThemeInput(const char *name, const QVariant &value) {
    std::unique_ptr<QQmlComponent> &setter = themeSetters[name];
    if (!setter) {
        setter = std::make_unique<QQmlComponent>(&engine);
        setter->setData(QByteArray("import QtQml\nimport Zentrova.Ui\nQtObject { property var "
                                   "value; Component.onCompleted: Theme.") +
                            name + " = value }\n",
                        QUrl(QStringLiteral("qrc:/gallery/settheme-%1.qml").arg(name)));
    }
    std::unique_ptr<QObject> done(setter->createWithInitialProperties({{"value", value}}));
}

void SceneRenderer::setDark(bool dark) {
    d->setThemeInput("dark", dark);
}

QQuickItem *SceneRenderer::show(QQmlComponent &component, const QVariantMap &properties, QSize size,
                                int windowWidth) {
    delete d->root;
    d->error.clear();
    d->setThemeInput("windowWidth", windowWidth < 0 ? size.width() : windowWidth);
    QVariantMap props = properties;
    props.insert(QStringLiteral("width"), size.width());
    props.insert(QStringLiteral("height"), size.height());
    // Inline components see the ids of the file that declares them.
    QQmlContext *context =
        component.creationContext() ? component.creationContext() : d->engine.rootContext();
    QObject *object = component.createWithInitialProperties(props, context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        d->error = component.errorString();
        return nullptr;
    }
    d->root = item;
    // A window of a new size is a new window: a resized one may still render at the old
    // surface size until the window system has answered.
    if (d->window->isVisible() && d->window->size() != size) {
        d->window.reset();
        d->window = std::make_unique<QQuickWindow>();
        d->window->setColor(Qt::black);
    }
    item->setParentItem(d->window->contentItem());
    d->window->resize(size);
    if (!d->window->isVisible())
        d->window->show();
    // Wait (boundedly) for the window system to map and size the window.
    const QDeadlineTimer deadline(20000);
    while ((!d->window->isExposed() || d->window->size() != size) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Keyboard focus (a focused field, a button's focus ring) shows only in the active window.
    d->window->requestActivate();
    const QDeadlineTimer activation(2000);
    while (!d->window->isActive() && !activation.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    return item;
}

void SceneRenderer::resize(QSize size, int windowWidth) {
    if (!d->root)
        return;
    d->setThemeInput("windowWidth", windowWidth < 0 ? size.width() : windowWidth);
    d->root->setSize(size);
    // In place, without waiting for activation: on a window system that answers later (xcb)
    // the first frame after may still be drawn at the old size, which show() avoids.
    d->window->resize(size);
    const QDeadlineTimer deadline(20000);
    while (d->window->size() != size && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
}

QQuickItem *SceneRenderer::root() const {
    return d->root;
}

namespace {
// Items that say whether they can be seen yet (a bool `ready`) and are not.
bool anyUnready(QQuickItem *item) {
    const QVariant ready = item->property("ready");
    if (ready.typeId() == QMetaType::Bool && !ready.toBool())
        return true;
    for (QQuickItem *child : item->childItems())
        if (anyUnready(child))
            return true;
    return false;
}
} // namespace

bool SceneRenderer::waitUntilReady() {
    const QDeadlineTimer deadline(10000);
    while (d->root && anyUnready(d->root)) {
        if (deadline.hasExpired())
            return false;
        d->window->update();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

QImage SceneRenderer::grab() {
    QCoreApplication::processEvents();
    waitUntilReady();
    return d->window->grabWindow().convertToFormat(QImage::Format_RGB32);
}

QImage SceneRenderer::grabNow() {
    QCoreApplication::processEvents();
    return d->window->grabWindow().convertToFormat(QImage::Format_RGB32);
}

bool SceneRenderer::render() {
    bool drawn = false;
    const QMetaObject::Connection connection = QObject::connect(
        d->window.get(), &QQuickWindow::afterRendering, [&drawn] { drawn = true; });
    d->window->update();
    const QDeadlineTimer deadline(10000);
    while (!drawn && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QObject::disconnect(connection);
    return drawn;
}

void SceneRenderer::advance(qint64 ms) {
    // Animations started since the last turn register with the timer in a queued call.
    QCoreApplication::processEvents();
    d->driver.advanceBy(ms);
    QCoreApplication::processEvents();
}

QString SceneRenderer::errorString() const {
    return d->error;
}

QQuickWindow *SceneRenderer::window() const {
    return d->window.get();
}

int galleryHeightFor(int width) {
    if (width >= 1920)
        return 1080;
    if (width >= 1536)
        return 864;
    if (width >= 1280)
        return 800;
    if (width >= 1024)
        return 768;
    return 900;
}

} // namespace zentrova::gallery
