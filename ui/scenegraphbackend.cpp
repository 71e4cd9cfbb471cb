#include "ui/scenegraphbackend.h"

#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace zentrova {

bool isSoftwareRasteriser(const QString &glRenderer) {
    const QString r = glRenderer.toLower();
    return r.contains(QLatin1String("llvmpipe")) || r.contains(QLatin1String("softpipe")) ||
           r.contains(QLatin1String("swrast"));
}

QString openGLRendererName() {
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto *name = context.functions()->glGetString(GL_RENDERER);
    const QString renderer =
        name ? QString::fromLatin1(reinterpret_cast<const char *>(name)) : QString();
    context.doneCurrent();
    return renderer;
}

bool wantsSoftwareSceneGraph(bool userChoseBackend, bool drawsWithOpenGL,
                             const std::optional<QString> &glRenderer) {
    // Where Qt Quick does not draw through OpenGL (Direct3D, Metal) the question does not arise.
    if (userChoseBackend || !drawsWithOpenGL)
        return false;
    return !glRenderer || glRenderer->isEmpty() || isSoftwareRasteriser(*glRenderer);
}

namespace {

bool userChoseBackend() {
    return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND");
}

bool apply(const std::function<std::optional<QString>()> &renderer) {
    const bool user = userChoseBackend();
    const bool openGL = !user && QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL;
    if (!wantsSoftwareSceneGraph(user, openGL, openGL ? renderer() : std::nullopt))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

} // namespace

bool hasGraphicsDevice(const QString &devRoot) {
    const QDir dev(devRoot);
    if (!dev.entryList({QStringLiteral("nvidia[0-9]*"), QStringLiteral("nvidiactl")},
                       QDir::System | QDir::Files)
             .isEmpty())
        return true;
    return !QDir(dev.filePath(QStringLiteral("dri")))
                .entryList({QStringLiteral("card*"), QStringLiteral("renderD*")},
                           QDir::System | QDir::Files)
                .isEmpty();
}

ChildProbe readOpenGLRendererInChild(int &argc, char **argv) {
    return ChildProbe([&argc, argv] {
        QGuiApplication app(argc, argv);
        return openGLRendererName();
    });
}

ChildProbe startOpenGLRendererProbe(int &argc, char **argv) {
    if (userChoseBackend())
        return {};
#ifdef Q_OS_LINUX
    // No probe, no answer: the software backend, at once (a thin client or a VM without a GPU).
    if (!hasGraphicsDevice(QStringLiteral("/dev")))
        return {};
#endif
    return readOpenGLRendererInChild(argc, argv);
}

bool chooseSceneGraphBackend(ChildProbe &probe) {
    return apply([&probe] { return probe.answer(kRendererProbeTimeoutMs); });
}

bool chooseSceneGraphBackend() {
    return apply([] { return std::optional<QString>(openGLRendererName()); });
}

void useGreyscaleTextAntialiasing() {
    // The scene graph reads this once, when its context is made for the first window; Qt 6.4
    // has no public call for it. A developer comparing modes may still set it by hand.
    if (qEnvironmentVariableIsEmpty("QSG_DISTANCEFIELD_ANTIALIASING"))
        qputenv("QSG_DISTANCEFIELD_ANTIALIASING", "gray");
}

} // namespace zentrova
