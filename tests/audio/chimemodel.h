#pragma once

// The chime as a listener should hear it, written out independently of the renderer: the
// envelope from its breakpoints and the two sines. Offline checks compare rendered frames
// against it.

#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace zentrova::test::chimemodel {

inline constexpr int kRate = 48000;

// (seconds after the chime's start, gain), joined by straight lines; 0 outside.
inline constexpr std::array<std::pair<double, double>, 7> kEnvelope{{
    {0.00, 0.0},
    {0.01, 0.3},
    {0.15, 0.3},
    {0.16, 0.0},
    {0.17, 0.3},
    {0.31, 0.3},
    {0.32, 0.0},
}};

inline double gain(double t) {
    if (t < 0 || t >= 0.32)
        return 0;
    for (std::size_t i = 1; i < kEnvelope.size(); ++i) {
        const auto [t1, g1] = kEnvelope[i];
        const auto [t0, g0] = kEnvelope[i - 1];
        if (t < t1)
            return g0 + (g1 - g0) * (t - t0) / (t1 - t0);
    }
    return 0;
}

inline double sample(double t) {
    if (t < 0 || t >= 0.32)
        return 0;
    const bool first = t < 0.16;
    const double frequency = first ? 392.0 : 523.25;
    const double start = first ? 0.0 : 0.16;
    return gain(t) * std::sin(2 * std::numbers::pi * frequency * (t - start));
}

// Frames [0, frames) at kRate of chimes starting at each of starts.
inline std::vector<double> render(const std::vector<double> &starts, std::size_t frames) {
    std::vector<double> out(frames, 0.0);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = double(n) / kRate;
        for (double start : starts)
            out[n] += sample(t - start);
    }
    return out;
}

} // namespace zentrova::test::chimemodel
