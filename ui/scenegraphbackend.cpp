#include "ui/scenegraphbackend.h"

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

bool chooseSceneGraphBackend() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        return false;
    // Where Qt Quick does not draw through OpenGL (Direct3D, Metal) the question does not arise.
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return false;
    const QString renderer = openGLRendererName();
    if (!renderer.isEmpty() && !isSoftwareRasteriser(renderer))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

void useGreyscaleTextAntialiasing() {
    // The scene graph reads this once, when its context is made for the first window; Qt 6.4
    // has no public call for it. A developer comparing modes may still set it by hand.
    if (qEnvironmentVariableIsEmpty("QSG_DISTANCEFIELD_ANTIALIASING"))
        qputenv("QSG_DISTANCEFIELD_ANTIALIASING", "gray");
}

} // namespace zentrova
