#pragma once

#include "voice.h"

namespace zentrova {

// The two-tone call chime: a rising fourth, G4 then C5, each tone 160 ms with a 10 ms linear
// fade-in and fade-out around a 0.3 plateau, the gain at 0 at the seam. 320 ms in all.
namespace chime {

inline constexpr double kToneLength = 0.16;        // s; every chime time derives from it
inline constexpr double kLength = 2 * kToneLength; // s
inline constexpr double kRampLength = 0.01;        // s
inline constexpr double kPeakGain = 0.3;           // linear, 1.0 is full scale
inline constexpr double kFirstFrequency = 392.0;   // Hz
inline constexpr double kSecondFrequency = 523.25; // Hz
inline constexpr int kSpeechDelayMs = 320;         // from announce to the sentence

// The gain stage and the two tones of one chime starting at t0 on the output's clock.
Voice voiceAt(double t0);

} // namespace chime
} // namespace zentrova
