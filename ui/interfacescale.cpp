#include "ui/interfacescale.h"

#include "common/logging.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <QtMath>

#include <algorithm>

namespace zentrova {

qreal interfaceScale(QSize logicalSize, qreal devicePixelRatio, bool scalingChosen) {
    // A platform that scales (a desktop's setting, Xft.dpi, a Wayland output's scale) reports
    // its factor as the ratio; its choice stands as it is.
    if (scalingChosen || !qFuzzyCompare(devicePixelRatio, qreal(1)) || logicalSize.isEmpty())
        return 1;
    const QSize reference = logicalSize.height() > logicalSize.width()
                                ? kReferenceScreen.transposed()
                                : kReferenceScreen;
    const qreal factor = std::min(qreal(logicalSize.width()) / reference.width(),
                                  qreal(logicalSize.height()) / reference.height());
    return std::max(qreal(1), factor);
}

bool scalingChosenByEnvironment(const std::function<QByteArray(const char *)> &variable) {
    // Read as Qt reads them: a factor that is a number, a list of them, switches that are
    // integers.
    bool ok = false;
    variable("QT_SCALE_FACTOR").toDouble(&ok);
    if (ok || !variable("QT_SCREEN_SCALE_FACTORS").isEmpty())
        return true;
    const int physical = variable("QT_USE_PHYSICAL_DPI").toInt(&ok);
    if (ok && physical > 0)
        return true;
    const int enabled = variable("QT_ENABLE_HIGHDPI_SCALING").toInt(&ok);
    return ok && enabled == 0;
}

namespace {
void keepCachedGlyphBoundLogical(qreal devicePixelRatio) {
    // Qt fills text larger than 64 device pixels as a path each time it draws it, where smaller
    // text is laid from its glyph cache. The bound suits a ratio of 1; at 2 every line of the
    // pulsing call card but the pill crosses it, and the card's text costs several times as
    // much on each pulse step. Read once, when text is first drawn; one the user set stands.
    if (devicePixelRatio > 1 && qEnvironmentVariableIsEmpty("QT_MAX_CACHED_GLYPH_SIZE"))
        qputenv("QT_MAX_CACHED_GLYPH_SIZE", QByteArray::number(qCeil(64 * devicePixelRatio)));
}

} // namespace

qreal applyInterfaceScale() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const bool chosen =
        scalingChosenByEnvironment([](const char *name) { return qgetenv(name).trimmed(); });
    const QSize size = screen->geometry().size();
    const qreal ratio = screen->devicePixelRatio();
    const qreal factor = interfaceScale(size, ratio, chosen);
    qCInfo(lcHost).nospace() << "interface scale " << factor << " on a screen of " << size.width()
                             << "x" << size.height() << " at ratio " << ratio
                             << (chosen ? ", scaling chosen by the environment" : "");
    if (factor != 1)
        setInterfaceScale(factor);
    keepCachedGlyphBoundLogical(screen->devicePixelRatio());
    return factor;
}

void setInterfaceScale(qreal factor) {
    // Qt's own global factor, as QT_SCALE_FACTOR sets it when a process starts: it multiplies
    // whatever the platform gives, is never rounded (a fractional factor survives every rounding
    // policy), and gives every window a device pixel ratio that images, text and the scene graph
    // are drawn at. Qt has no public call for it once the screens are known.
    QHighDpiScaling::setGlobalFactor(factor);
}

} // namespace zentrova
