#include "ui/shadowimageprovider.h"

#include "ui/shadowimage.h"

#include <QQmlEngine>

namespace zentrova {

ShadowImageProvider::ShadowImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_cache(64 * 1024) // 64 MB: a handful of shapes per shadow
{}

QImage ShadowImageProvider::requestImage(const QString &id, QSize *size, const QSize &) {
    {
        QMutexLocker lock(&m_mutex);
        if (const QImage *cached = m_cache.object(id)) {
            if (size)
                *size = cached->size();
            return *cached;
        }
    }
    const auto spec = shadowimage::decode(id);
    if (!spec) {
        if (size)
            *size = QSize();
        return {};
    }
    const QImage image = shadowimage::render(*spec);
    if (size)
        *size = image.size();
    QMutexLocker lock(&m_mutex);
    ++m_renders;
    m_cache.insert(id, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

int ShadowImageProvider::renderCount() const {
    QMutexLocker lock(&m_mutex);
    return m_renders;
}

void registerShadowImageProvider(QQmlEngine &engine) {
    engine.addImageProvider(QLatin1String(ShadowImageProvider::kId), new ShadowImageProvider);
}

} // namespace zentrova
