#include "ui/shadowimage.h"

#include "ui/blurfilter.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace zentrova::shadowimage {

namespace {

// The largest size the image provider agrees to draw, against absurd requests.
constexpr int kMaxSide = 4096;

int outerExtent(const QList<Layer> &layers, qreal Layer::*offset, int sign) {
    qreal e = 0;
    for (const Layer &l : layers)
        e = std::max(e, l.blur + sign * (l.*offset));
    return int(std::ceil(std::max<qreal>(0, e)));
}

} // namespace

Geometry geometryFor(const QList<Layer> &layers, qreal radius, QSize elementSize) {
    Geometry g;
    g.marginLeft = outerExtent(layers, &Layer::x, -1);
    g.marginRight = outerExtent(layers, &Layer::x, 1);
    g.marginTop = outerExtent(layers, &Layer::y, -1);
    g.marginBottom = outerExtent(layers, &Layer::y, 1);

    // Inside the shape the shadow is uniform across (or down) it only further than radius +
    // blur + the offset that way from a corner's edge; that much of each side stays unrepeated,
    // and no more: a shadow thrown downwards needs more of the shape below its top edge than
    // above its bottom one, and no wider an image.
    qreal reachLeft = 0, reachRight = 0, reachTop = 0, reachBottom = 0;
    for (const Layer &l : layers) {
        reachLeft = std::max(reachLeft, l.blur + l.x);
        reachRight = std::max(reachRight, l.blur - l.x);
        reachTop = std::max(reachTop, l.blur + l.y);
        reachBottom = std::max(reachBottom, l.blur - l.y);
    }
    const auto part = [radius](qreal reach) { return int(std::ceil(radius + reach)) + 1; };
    const int w = std::clamp(elementSize.width(), 1, kMaxSide);
    const int h = std::clamp(elementSize.height(), 1, kMaxSide);
    const int capX = part(reachLeft) + part(reachRight);
    const int capY = part(reachTop) + part(reachBottom);
    g.shape = QSize(std::min(w, capX), std::min(h, capY));
    g.image = QSize(g.shape.width() + g.marginLeft + g.marginRight + kMiddle - 1,
                    g.shape.height() + g.marginTop + g.marginBottom + kMiddle - 1);
    // The shape's column and row where it is uniform, widened to kMiddle copies of themselves;
    // in a shape smaller than the cap, its middle ones.
    g.borderLeft = g.marginLeft + (w < capX ? (g.shape.width() - 1) / 2 : part(reachLeft) - 1);
    g.borderRight = g.image.width() - g.borderLeft - kMiddle;
    g.borderTop = g.marginTop + (h < capY ? (g.shape.height() - 1) / 2 : part(reachTop) - 1);
    g.borderBottom = g.image.height() - g.borderTop - kMiddle;
    return g;
}

void blur(QImage &image, qreal sigma) {
    if (sigma <= 0 || image.isNull())
        return;
    image = gaussianBlur(image, sigma, BlurEdges::Transparent);
}

namespace {

// `image` with its column `x` repeated `extraX` more times and its row `y` `extraY` more times.
QImage widenMiddle(const QImage &image, int x, int y, int extraX, int extraY) {
    QImage out(image.width() + extraX, image.height() + extraY, image.format());
    const qsizetype px = sizeof(QRgb);
    for (int row = 0; row < out.height(); ++row) {
        const auto *from = reinterpret_cast<const QRgb *>(
            image.constScanLine(row <= y ? row : std::max(y, row - extraY)));
        auto *to = reinterpret_cast<QRgb *>(out.scanLine(row));
        std::memcpy(to, from, (x + 1) * px);
        std::fill(to + x + 1, to + x + 1 + extraX, from[x]);
        std::memcpy(to + x + 1 + extraX, from + x + 1, (image.width() - x - 1) * px);
    }
    return out;
}

} // namespace

namespace {

// Wide blurs are made at a lower resolution and brought back up by linear interpolation: the
// blur of a shadow this wide changes by a hundredth of a level of 255 between the pixels it
// skips, so a quarter (or a sixteenth) of the pixels make the same image for that much less work.
int reduction(qreal sigma) {
    return sigma >= 32 ? 4 : sigma >= 12 ? 2 : 1;
}

// Where each of `full` pixels falls between two of `reduced` pixels `factor` times larger: the
// lower one, the upper one and the weight of the upper, pixel centres matched.
struct Tap {
    int lower, upper;
    float weight;
};
std::vector<Tap> taps(int full, int reduced, int factor) {
    std::vector<Tap> out(static_cast<size_t>(full));
    for (int x = 0; x < full; ++x) {
        const float u = (float(x) + 0.5f) / float(factor) - 0.5f;
        const int lower = int(std::floor(u));
        out[size_t(x)] = Tap{std::clamp(lower, 0, reduced - 1),
                             std::clamp(lower + 1, 0, reduced - 1), u - float(lower)};
    }
    return out;
}

// The blurred alpha of one layer, w x h values into `plane`.
void blurredLayer(const Spec &spec, const Geometry &g, const Layer &layer, int w, int h,
                  std::vector<float> &plane) {
    // In device pixels: the window's ratio times the logical blur.
    const qreal sigma = layer.blur / 2 * spec.scale;
    const int factor = reduction(sigma);
    const int lw = (w + factor - 1) / factor, lh = (h + factor - 1) / factor;
    QImage coverage(lw, lh, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, layer.color.alpha()));
        p.scale(spec.scale / factor, spec.scale / factor);
        const QRectF shape(g.marginLeft + layer.x, g.marginTop + layer.y, g.shape.width(),
                           g.shape.height());
        const qreal r = std::min({spec.radius, shape.width() / 2, shape.height() / 2});
        p.drawRoundedRect(shape, r, r);
    }
    std::vector<float> reduced(size_t(lw) * size_t(lh)), scratch(reduced.size());
    for (int y = 0; y < lh; ++y)
        std::copy_n(coverage.constScanLine(y), lw, reduced.data() + size_t(y) * size_t(lw));
    blurPlane(reduced.data(), scratch.data(), lw, lh, sigma / factor, BlurEdges::Transparent);
    if (factor == 1) {
        plane = std::move(reduced);
        return;
    }
    plane.resize(size_t(w) * size_t(h));
    const std::vector<Tap> across = taps(w, lw, factor), down = taps(h, lh, factor);
    std::vector<float> row(static_cast<size_t>(lw));
    for (int y = 0; y < h; ++y) {
        const Tap &v = down[size_t(y)];
        const float *a = reduced.data() + size_t(v.lower) * size_t(lw);
        const float *b = reduced.data() + size_t(v.upper) * size_t(lw);
        for (int x = 0; x < lw; ++x)
            row[size_t(x)] = a[x] + (b[x] - a[x]) * v.weight;
        float *out = plane.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const Tap &t = across[size_t(x)];
            out[x] =
                row[size_t(t.lower)] + (row[size_t(t.upper)] - row[size_t(t.lower)]) * t.weight;
        }
    }
}

} // namespace

QImage render(const Spec &spec) {
    const Geometry g = geometryFor(spec.layers, spec.radius, spec.shape);
    const qreal scale = spec.scale;
    // In device pixels: the whole image, and the part drawn and blurred (its least size); the
    // middle is widened afterwards by the difference.
    const QSize image(qRound(g.image.width() * scale), qRound(g.image.height() * scale));
    const QSize drawn(qRound((g.image.width() - (kMiddle - 1)) * scale),
                      qRound((g.image.height() - (kMiddle - 1)) * scale));
    const int w = drawn.width(), h = drawn.height();
    QImage out(drawn, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // A layer is one colour: its alpha alone is blurred, then coloured and laid over the layers
    // below. A quarter of the work of blurring four channels, which at the call glow's size was
    // most of a start-up.
    std::vector<float> plane;
    // The first layer is drawn on top, as with stacked box shadows.
    for (auto it = spec.layers.crbegin(); it != spec.layers.crend(); ++it) {
        blurredLayer(spec, g, *it, w, h, plane);
        const QRgb opaque = it->color.rgb();
        for (int y = 0; y < h; ++y) {
            const float *from = plane.data() + size_t(y) * size_t(w);
            auto *to = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int a = planeValue(from[x]);
                if (a == 0)
                    continue;
                const QRgb colour =
                    qPremultiply(qRgba(qRed(opaque), qGreen(opaque), qBlue(opaque), a));
                // Source over what lies below, premultiplied.
                const uint below = 255 - uint(a);
                const QRgb under = to[x];
                to[x] = under == 0 ? colour
                                   : qRgba(qRed(colour) + (qRed(under) * below + 127) / 255,
                                           qGreen(colour) + (qGreen(under) * below + 127) / 255,
                                           qBlue(colour) + (qBlue(under) * below + 127) / 255,
                                           a + (qAlpha(under) * below + 127) / 255);
            }
        }
    }
    // The uniform column and row: the first whole device pixel at or past the logical one. The
    // shape stays uniform for more than a logical pixel beyond it, which covers the fraction
    // of a pixel a scaled border may start before it.
    const auto firstAtOrPast = [](qreal at) { return int(std::ceil(at - 1e-9)); };
    return widenMiddle(out, firstAtOrPast(g.borderLeft * scale), firstAtOrPast(g.borderTop * scale),
                       image.width() - drawn.width(), image.height() - drawn.height());
}

QString encode(const Spec &spec) {
    QStringList layers;
    for (const Layer &l : spec.layers) {
        layers << QStringLiteral("%1,%2,%3,%4")
                      .arg(l.x)
                      .arg(l.y)
                      .arg(l.blur)
                      .arg(l.color.name(QColor::HexArgb).mid(1));
    }
    const QString path = QStringLiteral("%1/%2x%3/%4")
                             .arg(spec.radius)
                             .arg(spec.shape.width())
                             .arg(spec.shape.height())
                             .arg(layers.join(QLatin1Char(';')));
    return spec.scale == 1 ? path : path + QLatin1Char('/') + QString::number(spec.scale);
}

std::optional<Spec> decode(const QString &path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    Spec spec;
    bool ok = false;
    if (parts.size() == 4) {
        spec.scale = parts[3].toDouble(&ok);
        if (!ok || !(spec.scale > 0 && spec.scale <= kMaxScale))
            return std::nullopt;
    }
    spec.radius = parts[0].toDouble(&ok);
    if (!ok || spec.radius < 0 || spec.radius > kMaxSide)
        return std::nullopt;
    const QStringList size = parts[1].split(QLatin1Char('x'));
    if (size.size() != 2)
        return std::nullopt;
    bool okW = false, okH = false;
    spec.shape = QSize(size[0].toInt(&okW), size[1].toInt(&okH));
    if (!okW || !okH || spec.shape.width() < 1 || spec.shape.height() < 1 ||
        spec.shape.width() > kMaxSide || spec.shape.height() > kMaxSide)
        return std::nullopt;
    for (const QString &text : parts[2].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = text.split(QLatin1Char(','));
        if (f.size() != 4)
            return std::nullopt;
        Layer l;
        bool ox = false, oy = false, ob = false;
        l.x = f[0].toDouble(&ox);
        l.y = f[1].toDouble(&oy);
        l.blur = f[2].toDouble(&ob);
        l.color = QColor(QLatin1Char('#') + f[3]);
        if (!ox || !oy || !ob || !l.color.isValid() || l.blur < 0 || l.blur > 1000 ||
            std::fabs(l.x) > 1000 || std::fabs(l.y) > 1000)
            return std::nullopt;
        spec.layers << l;
    }
    if (spec.layers.isEmpty())
        return std::nullopt;
    return spec;
}

} // namespace zentrova::shadowimage
