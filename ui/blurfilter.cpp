#include "ui/blurfilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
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

// One running-sum box pass of half-width `r` along each row of one channel. Each row is first
// copied between its edge pixels (or zeros) repeated r + 1 times, so the running sum needs no
// test per pixel.
void boxPassRows(const float *src, float *dst, int w, int h, int r, BlurEdges edges) {
    const float scale = 1.0f / float(2 * r + 1);
    const bool repeat = edges == BlurEdges::Repeat;
    // padded[j] is the pixel at j - r of the row.
    std::vector<float> padded(size_t(w) + 2 * size_t(r) + 1);
    for (int line = 0; line < h; ++line) {
        const float *in = src + qsizetype(line) * w;
        float *out = dst + qsizetype(line) * w;
        std::fill_n(padded.begin(), r, repeat ? in[0] : 0.0f);
        std::copy_n(in, w, padded.begin() + r);
        std::fill(padded.begin() + r + w, padded.end(), repeat ? in[w - 1] : 0.0f);
        const float *p = padded.data();
        float acc = 0;
        for (int j = 0; j <= 2 * r; ++j)
            acc += p[j];
        for (int i = 0; i < w; ++i) {
            out[i] = acc * scale;
            acc += p[i + 2 * r + 1] - p[i];
        }
    }
}

// The same pass down each column, taken a row at a time: every column's running sum advances
// together, so memory is read in order instead of a row's length apart. Each sum gets the same
// additions in the same order as when walking its column, so the result is the same.
void boxPassColumns(const float *src, float *dst, int w, int h, int r, BlurEdges edges) {
    const float scale = 1.0f / float(2 * r + 1);
    const bool repeat = edges == BlurEdges::Repeat;
    // A row outside the image: the nearest edge row, or none (reads as zero).
    auto row = [&](int i) -> const float * {
        if (i < 0 || i >= h) {
            if (!repeat)
                return nullptr;
            i = std::clamp(i, 0, h - 1);
        }
        return src + qsizetype(i) * w;
    };
    std::vector<float> acc(size_t(w), 0.0f);
    float *sum = acc.data();
    for (int i = -r; i <= r; ++i) {
        if (const float *p = row(i))
            for (int k = 0; k < w; ++k)
                sum[k] += p[k];
    }
    for (int i = 0; i < h; ++i) {
        float *out = dst + qsizetype(i) * w;
        for (int k = 0; k < w; ++k)
            out[k] = sum[k] * scale;
        // Loops without a test inside, which the compiler turns into vector code.
        const float *in = row(i + r + 1);
        const float *gone = row(i - r);
        if (in && gone) {
            for (int k = 0; k < w; ++k)
                sum[k] += in[k] - gone[k];
        } else if (in) {
            for (int k = 0; k < w; ++k)
                sum[k] += in[k];
        } else if (gone) {
            for (int k = 0; k < w; ++k)
                sum[k] += -gone[k];
        }
    }
}

int channelValue(float v) {
    return planeValue(v);
}

} // namespace

void blurPlane(float *plane, float *scratch, int w, int h, qreal sigma, BlurEdges edges) {
    if (w <= 0 || h <= 0 || sigma <= 0)
        return;
    for (int width : boxWidths(sigma)) {
        const int r = (width - 1) / 2;
        if (r <= 0)
            continue;
        boxPassRows(plane, scratch, w, h, r, edges);
        boxPassColumns(scratch, plane, w, h, r, edges);
    }
}

QImage gaussianBlur(const QImage &source, qreal sigma, BlurEdges edges) {
    const QImage in = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (in.isNull() || sigma <= 0)
        return in;
    const int w = in.width();
    const int h = in.height();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    // One channel at a time, alpha first: a quarter of the scratch memory of all four at once,
    // for the same sums (each channel's are independent). Every element is written before it
    // is read: no need to clear the scratch first.
    const size_t count = size_t(w) * size_t(h);
    const std::unique_ptr<float[]> a(new float[count]);
    const std::unique_ptr<float[]> b(new float[count]);
    constexpr int shifts[] = {24, 16, 8, 0}; // alpha, red, green, blue
    for (int shift : shifts) {
        bool any = false;
        for (int y = 0; y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(in.constScanLine(y));
            float *p = &a[size_t(y) * size_t(w)];
            for (int x = 0; x < w; ++x) {
                const uint v = (line[x] >> shift) & 0xff;
                any = any || v != 0;
                p[x] = float(v);
            }
        }
        // A channel that is nothing throughout blurs to nothing.
        if (any)
            blurPlane(a.get(), b.get(), w, h, sigma, edges);
        for (int y = 0; y < h; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            const float *p = &a[size_t(y) * size_t(w)];
            for (int x = 0; x < w; ++x) {
                const int value = any ? channelValue(p[x]) : 0;
                if (shift == 24) {
                    line[x] = uint(value) << 24;
                } else {
                    // Premultiplied colour never exceeds its alpha.
                    line[x] |= uint(std::min(value, qAlpha(line[x]))) << shift;
                }
            }
        }
    }
    return out;
}

} // namespace zentrova
