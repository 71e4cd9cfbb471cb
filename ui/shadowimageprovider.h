#pragma once

#include <QCache>
#include <QMutex>
#include <QQuickImageProvider>

class QQmlEngine;

namespace zentrova {

// Serves image://zentrova-shadow/<spec> (see shadowimage::encode): each shadow is blurred once
// and kept, so resizing or re-showing an element does not blur again.
class ShadowImageProvider : public QQuickImageProvider {
public:
    static constexpr const char *kId = "zentrova-shadow";

    ShadowImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Images blurred so far; for tests and benchmarks.
    int renderCount() const;

private:
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_cache; // cost in kB
    int m_renders = 0;
};

// Adds the provider to the engine; call before loading QML that shows shadows.
void registerShadowImageProvider(QQmlEngine &engine);

} // namespace zentrova
