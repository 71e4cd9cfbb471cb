#include "ui/blurfilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zentrova {
namespace {

// Widths of three box filters whose succession has the variance of a Gaussian of `sigma`.
std::array<int, 3> boxWidths(qreal sigma) {
    constexpr int passes = 3;
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4.0);
    const int lowerCount = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[i] = i < lowerCount ? lower : upper;
    return widths;
}

// One running-sum box pass of half-width `r` over the four premultiplied channels, along rows
// (horizontal) or columns.
void boxPass(const std::vector<float> &src, std::vector<float> &dst, int w, int h, int r,
             bool horizontal, BlurEdges edges) {
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    const qsizetype step = horizontal ? 4 : qsizetype(4) * w;
    const float scale = 1.0f / float(2 * r + 1);
    const bool repeat = edges == BlurEdges::Repeat;
    for (int line = 0; line < lines; ++line) {
        const qsizetype base = horizontal ? qsizetype(line) * w * 4 : qsizetype(line) * 4;
        for (int c = 0; c < 4; ++c) {
            auto at = [&](int i) -> float {
                if (i < 0 || i >= len) {
                    if (!repeat)
                        return 0.0f;
                    i = std::clamp(i, 0, len - 1);
                }
                return src[base + i * step + c];
            };
            float acc = 0;
            for (int i = -r; i <= r; ++i)
                acc += at(i);
            for (int i = 0; i < len; ++i) {
                dst[base + i * step + c] = acc * scale;
                acc += at(i + r + 1) - at(i - r);
            }
        }
    }
}

} // namespace

QImage gaussianBlur(const QImage &source, qreal sigma, BlurEdges edges) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || sigma <= 0)
        return image;
    const int w = image.width();
    const int h = image.height();
    std::vector<float> a(size_t(w) * size_t(h) * 4);
    std::vector<float> b(a.size());
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        float *p = &a[size_t(y) * size_t(w) * 4];
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = float(qRed(line[x]));
            p[1] = float(qGreen(line[x]));
            p[2] = float(qBlue(line[x]));
            p[3] = float(qAlpha(line[x]));
        }
    }
    for (int width : boxWidths(sigma)) {
        const int r = (width - 1) / 2;
        if (r <= 0)
            continue;
        boxPass(a, b, w, h, r, true, edges);
        boxPass(b, a, w, h, r, false, edges);
    }
    const auto channel = [](float v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float *p = &a[size_t(y) * size_t(w) * 4];
        for (int x = 0; x < w; ++x, p += 4) {
            const int alpha = channel(p[3]);
            // Premultiplied colour never exceeds its alpha.
            line[x] = qRgba(std::min(channel(p[0]), alpha), std::min(channel(p[1]), alpha),
                            std::min(channel(p[2]), alpha), alpha);
        }
    }
    return image;
}

} // namespace zentrova
