#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainterPath;

namespace zentrova {

// One of the panel's three line icons (gear, cross, alert), drawn on a 24-unit grid scaled to the
// item's size: stroked in `color`, no fill, round caps and joins, stroke 1.75 grid units. Painted
// with QPainter so it is antialiased the same way under the software and the OpenGL backends.
class IconShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)

public:
    explicit IconShape(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);

    void paint(QPainter *painter) override;

    // The outline of an icon on the 24-unit grid; empty for an unknown name.
    static QPainterPath gridPath(const QString &name);

signals:
    void nameChanged();
    void colorChanged();
    void strokeWidthChanged();

private:
    QString m_name;
    QColor m_color = Qt::black;
    qreal m_strokeWidth = 1.75;
};

} // namespace zentrova
