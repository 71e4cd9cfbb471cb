#include "host/scenegraphbackend.h"

#include "common/logging.h"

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

void logChoice(bool user, bool openGL, const std::optional<QString> &name, bool software) {
    if (user) {
        qCInfo(lcHost).noquote() << "scene graph: as QT_QUICK_BACKEND says,"
                                 << clipped(qEnvironmentVariable("QT_QUICK_BACKEND"), 40);
    } else if (!openGL) {
        qCInfo(lcHost) << "scene graph: the platform's graphics API, not OpenGL";
    } else if (!software) {
        qCInfo(lcHost).noquote() << "scene graph: OpenGL, renderer" << clipped(*name, 80);
    } else if (!name) {
        qCInfo(lcHost) << "scene graph: software, no OpenGL renderer named (no graphics device,"
                          " or the probe failed or took too long)";
    } else if (name->isEmpty()) {
        qCInfo(lcHost) << "scene graph: software, no OpenGL context could be made";
    } else {
        qCInfo(lcHost).noquote() << "scene graph: software, OpenGL renderer" << clipped(*name, 80)
                                 << "draws on the CPU";
    }
}

bool apply(const std::function<std::optional<QString>()> &renderer) {
    const bool user = userChoseBackend();
    const bool openGL = !user && QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL;
    const std::optional<QString> name = openGL ? renderer() : std::nullopt;
    const bool software = wantsSoftwareSceneGraph(user, openGL, name);
    logChoice(user, openGL, name, software);
    if (!software)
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
