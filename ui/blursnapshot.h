#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSharedPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItemGrabResult;

namespace zentrova {

// A blurred still of another item, for scene graphs without shaders (the software backend), where
// a live blur is impossible. Each refresh() grabs `source` at half size, blurs the grab on the CPU
// and paints it stretched over this item; the caller refreshes it often enough to follow the
// source. A grab still in flight when the item goes away is dropped.
class BlurSnapshot : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *source READ source WRITE setSource NOTIFY sourceChanged)
    // Standard deviation of the blur, in px of the source.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // Number of stills painted so far.
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)

public:
    explicit BlurSnapshot(QQuickItem *parent = nullptr);

    QQuickItem *source() const { return m_source; }
    void setSource(QQuickItem *source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    int generation() const { return m_generation; }

    Q_INVOKABLE void refresh();

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void radiusChanged();
    void generationChanged();

private:
    void accept(const QImage &grab);

    QPointer<QQuickItem> m_source;
    qreal m_radius = 0;
    QImage m_still;
    QSharedPointer<QQuickItemGrabResult> m_pending;
    int m_waited = 0;
    int m_generation = 0;
};

} // namespace zentrova
