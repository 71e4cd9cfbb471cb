#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// Drop shadows drawn as nine-patch images blurred once on the CPU, so that the panel needs no
// shader effect and the software scene-graph backend can draw them as plain textures.
namespace zentrova::shadowimage {

// One layer of a shadow: offset, blur radius (the Gaussian's standard deviation is half of it)
// and colour; no spread.
struct Layer {
    qreal x = 0;
    qreal y = 0;
    qreal blur = 0;
    QColor color;
    bool operator==(const Layer &) const = default;
};

// A shadow of a rounded rectangle of `shape` size and corner `radius`, all in logical pixels,
// drawn `scale` device pixels to the logical one (the window's device pixel ratio), so that a
// scaled screen blurs it at its own resolution instead of stretching a smaller image.
struct Spec {
    QList<Layer> layers;
    qreal radius = 0;
    QSize shape; // size of the rounded rectangle drawn in the image (not the element's size)
    qreal scale = 1;
    bool operator==(const Spec &) const = default;
};

// The largest scale drawn: an 8K screen's interface at a 1080p screen's size.
constexpr qreal kMaxScale = 4;

// Columns and rows in the image's middle, all copies of one: the element's sides repeat them as
// whole tiles, which the software renderer blends as plain images, where stretching a single
// column would take its slow transforming path on every frame that repaints the shadow.
constexpr int kMiddle = 32;

// How to lay the image over an element of any size: the image's outer margins beyond the
// element's edges, and the nine-patch borders (the image is repeated only between them).
struct Geometry {
    int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    int borderLeft = 0, borderTop = 0, borderRight = 0, borderBottom = 0;
    QSize shape;
    QSize image;
};

// Geometry for an element of `elementSize`: the shape in the image is as small as keeps the
// stretched middle free of corner and blur detail, and never larger than the element.
Geometry geometryFor(const QList<Layer> &layers, qreal radius, QSize elementSize);

// Renders the shadow image (premultiplied ARGB) it is given, laid out by geometryFor, in device
// pixels: the geometry's image size times the shadow's scale, to the nearest pixel, whose
// nine-patch borders lie at the geometry's borders times that scale.
QImage render(const Spec &spec);

// Blurs the image in place with three box passes approximating a Gaussian of `sigma`.
void blur(QImage &image, qreal sigma);

// The image-provider path of a spec ("r/WxH/x,y,blur,AARRGGBB;...", then "/scale" where it is
// not 1) and back.
QString encode(const Spec &spec);
std::optional<Spec> decode(const QString &path);

} // namespace zentrova::shadowimage
