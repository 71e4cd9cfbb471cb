#pragma once

#include <QByteArray>
#include <QSize>

#include <functional>

namespace zentrova {

// The screens are laid out for a TV of 1920 x 1080 logical pixels (1080 x 1920 hung in
// portrait). A larger screen that nobody scaled (a 4K TV on a Linux kiosk, where no desktop sets
// a factor) would show them at a quarter of their size in a corner of empty navy; the panel then
// scales its whole interface itself, as a platform's display scaling would.
inline constexpr QSize kReferenceScreen{1920, 1080};

// The factor the panel applies on a screen of `logicalSize` whose platform reports
// `devicePixelRatio`: the largest that keeps the screen at least the reference size (turned to
// portrait on a screen taller than wide), never below 1; and 1 wherever a scaling was chosen
// already, by the user or the platform (`scalingChosen`, or a ratio other than 1), which is not
// multiplied again.
qreal interfaceScale(QSize logicalSize, qreal devicePixelRatio, bool scalingChosen);

// Whether the environment chose a scaling of its own, or none at all: QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS, QT_USE_PHYSICAL_DPI or QT_ENABLE_HIGHDPI_SCALING=0. `variable` reads
// one environment variable ("" when unset).
bool scalingChosenByEnvironment(const std::function<QByteArray(const char *)> &variable);

// Call once the QGuiApplication exists and before any window is made: reads the primary
// screen and the environment, and scales every window by interfaceScale(); on a screen then
// at a ratio above 1, text is laid from the glyph cache up to the same logical size as at 1
// (unless QT_MAX_CACHED_GLYPH_SIZE is set). Returns the factor applied (1 when none).
qreal applyInterfaceScale();

// Scales every window by `factor` on top of whatever the platform gives; no window may exist.
// For tools that show screens as on another screen.
void setInterfaceScale(qreal factor);

} // namespace zentrova
