#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zentrova {

// The loading spinner's ring: a circle outline filling the item, drawn with `strokeWidth` in
// `trackColor` except its top quarter (between the two upper diagonals) in `arcColor`. Painted with
// QPainter so it is ready in the first frame and looks the same under every scene-graph backend;
// the spinner turns the item, so the drawing itself never changes while it spins.
class SpinnerRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY trackColorChanged)
    Q_PROPERTY(QColor arcColor READ arcColor WRITE setArcColor NOTIFY arcColorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)

public:
    explicit SpinnerRing(QQuickItem *parent = nullptr);

    QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor &color);
    QColor arcColor() const { return m_arcColor; }
    void setArcColor(const QColor &color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);

    void paint(QPainter *painter) override;

signals:
    void trackColorChanged();
    void arcColorChanged();
    void strokeWidthChanged();

private:
    QColor m_trackColor;
    QColor m_arcColor;
    qreal m_strokeWidth = 4;
};

} // namespace zentrova
