#pragma once

#include <atomic>

#include <QQuickImageProvider>

class QQmlEngine;

namespace zentrova {

// Serves image://zentrova-shadow/<spec> (see shadowimage::encode). Keeps nothing itself: the
// engine's image cache shares one image among every element showing the same shadow and lets
// go of a size no element shows any more, which a cache here would hold for good.
class ShadowImageProvider : public QQuickImageProvider {
public:
    static constexpr const char *kId = "zentrova-shadow";

    ShadowImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Images blurred so far; for tests and benchmarks.
    int renderCount() const;

private:
    std::atomic<int> m_renders = 0; // requests may come from the engine's image thread
};

// Adds the provider to the engine; call before loading QML that shows shadows.
void registerShadowImageProvider(QQmlEngine &engine);

} // namespace zentrova
