#include "ui/blursnapshot.h"

#include "ui/blurfilter.h"

#include <QPainter>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

namespace zentrova {
namespace {
// Grabbing and blurring at half size costs a quarter of the work; a blur this wide hides the
// lost detail.
constexpr qreal grabScale = 0.5;
} // namespace

BlurSnapshot::BlurSnapshot(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(false);
}

void BlurSnapshot::setSource(QQuickItem *source) {
    if (m_source == source)
        return;
    m_source = source;
    m_pending.reset();
    emit sourceChanged();
}

void BlurSnapshot::setRadius(qreal radius) {
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit radiusChanged();
}

void BlurSnapshot::refresh() {
    // A window not shown yet cannot render a grab; the next refresh tries again.
    if (!m_source || m_source->width() < 1 || m_source->height() < 1 || !m_source->window() ||
        !m_source->window()->isVisible())
        return;
    // One grab at a time, so a slow frame does not pile them up; one that never completes (its
    // window was hidden meanwhile) is given up after a few refreshes.
    constexpr int patience = 3;
    if (m_pending && ++m_waited < patience)
        return;
    m_waited = 0;
    const QSize target(qMax(1, qRound(m_source->width() * grabScale)),
                       qMax(1, qRound(m_source->height() * grabScale)));
    m_pending = m_source->grabToImage(target);
    if (!m_pending)
        return;
    const QQuickItemGrabResult *pending = m_pending.data();
    connect(pending, &QQuickItemGrabResult::ready, this, [this, pending] {
        if (m_pending.data() != pending)
            return;
        const QImage grab = m_pending->image();
        m_pending.reset();
        accept(grab);
    });
}

void BlurSnapshot::accept(const QImage &grab) {
    if (grab.isNull())
        return;
    const qreal scale =
        m_source && m_source->width() > 0 ? grab.width() / m_source->width() : grabScale;
    m_still = gaussianBlur(grab, m_radius * scale);
    ++m_generation;
    update();
    emit generationChanged();
}

void BlurSnapshot::paint(QPainter *painter) {
    if (m_still.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), m_still);
}

} // namespace zentrova
