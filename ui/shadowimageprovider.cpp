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
