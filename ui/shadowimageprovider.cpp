#include "ui/shadowimageprovider.h"

#include "ui/shadowimage.h"

#include <QQmlEngine>

namespace zentrova {

ShadowImageProvider::ShadowImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ShadowImageProvider::requestImage(const QString &id, QSize *size, const QSize &) {
    const auto spec = shadowimage::decode(id);
    if (!spec) {
        if (size)
            *size = QSize();
        return {};
    }
    QImage image = shadowimage::render(*spec);
    // Made for a screen of that many device pixels to the logical one, and said so: the
    // software renderer cuts a border image's corners and tiles by the image's own ratio. Left
    // at 1 on a screen at 2 it would take a quarter of each corner and stretch it, a shadow
    // half as wide, through its slow scaling path on every frame.
    image.setDevicePixelRatio(spec->scale);
    if (size)
        *size = image.size();
    ++m_renders;
    return image;
}

int ShadowImageProvider::renderCount() const {
    return m_renders;
}

void registerShadowImageProvider(QQmlEngine &engine) {
    engine.addImageProvider(QLatin1String(ShadowImageProvider::kId), new ShadowImageProvider);
}

} // namespace zentrova
