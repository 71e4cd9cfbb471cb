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

// One box pass of half-width `r` along `count` lines of `length` pixels. `stride` steps from one
// pixel of a line to the next, `lineStep` from one line to the next (both in pixels).
void boxPass(const quint32 *in, quint32 *out, int count, int length, qsizetype lineStep,
             qsizetype stride, int r) {
    const int window = 2 * r + 1;
    for (int line = 0; line < count; ++line) {
        const quint32 *src = in + line * lineStep;
        quint32 *dst = out + line * lineStep;
        auto at = [&](int i) { return src[std::clamp(i, 0, length - 1) * stride]; };
        std::array<int, 4> sum{};
        for (int i = -r; i <= r; ++i) {
            const quint32 p = at(i);
            for (int c = 0; c < 4; ++c)
                sum[c] += int((p >> (8 * c)) & 0xff);
        }
        for (int i = 0; i < length; ++i) {
            quint32 value = 0;
            for (int c = 0; c < 4; ++c)
                value |= quint32((sum[c] + window / 2) / window) << (8 * c);
            dst[i * stride] = value;
            const quint32 leaving = at(i - r);
            const quint32 entering = at(i + r + 1);
            for (int c = 0; c < 4; ++c)
                sum[c] += int((entering >> (8 * c)) & 0xff) - int((leaving >> (8 * c)) & 0xff);
        }
    }
}

} // namespace

QImage gaussianBlur(const QImage &source, qreal sigma) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || sigma <= 0)
        return image;
    const int w = image.width();
    const int h = image.height();
    const qsizetype rowPixels = image.bytesPerLine() / 4;
    std::vector<quint32> scratch(size_t(rowPixels) * size_t(h));
    auto *pixels = reinterpret_cast<quint32 *>(image.bits());
    for (int width : boxWidths(sigma)) {
        const int r = (width - 1) / 2;
        if (r <= 0)
            continue;
        boxPass(pixels, scratch.data(), h, w, rowPixels, 1, r);
        boxPass(scratch.data(), pixels, w, h, 1, rowPixels, r);
    }
    return image;
}

} // namespace zentrova
