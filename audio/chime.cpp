#include "chime.h"

namespace zentrova::chime {

Voice voiceAt(double t0) {
    constexpr double tone = kToneLength;
    constexpr double ramp = kRampLength;
    Voice voice;
    voice.setValueAt(0, t0);
    voice.linearRampTo(kPeakGain, t0 + ramp);
    voice.setValueAt(kPeakGain, t0 + tone - ramp);
    voice.linearRampTo(0, t0 + tone);
    voice.linearRampTo(kPeakGain, t0 + tone + ramp);
    voice.setValueAt(kPeakGain, t0 + 2 * tone - ramp);
    voice.linearRampTo(0, t0 + 2 * tone);
    voice.addTone(kFirstFrequency, t0, t0 + tone);
    voice.addTone(kSecondFrequency, t0 + tone, t0 + 2 * tone);
    return voice;
}

} // namespace zentrova::chime
