/*
 * Keeps a gain curve and a few tones in fixed arrays and answers questions about them by time.
 * Both kinds of gain event go in through addEvent, whose time order gainAt and startTime rely on:
 * one stops at the first later event, the other reads just the first. Tones stay in the order they
 * were added, so the start and end are found by scanning them.
 */
#include "voice.h"

#include <algorithm>

namespace zentrova {

bool Voice::addEvent(EventKind kind, double value, double time) {
    if (eventCount >= kMaxEvents)
        return false;
    int at = eventCount;
    // Strictly later events move up one slot; an equal time stops the loop, so the new event lands
    // behind it.
    while (at > 0 && events[at - 1].time > time) {
        events[at] = events[at - 1];
        --at;
    }
    events[at] = GainEvent{kind, time, value};
    ++eventCount;
    return true;
}

bool Voice::setValueAt(double value, double time) {
    return addEvent(EventKind::Set, value, time);
}

bool Voice::linearRampTo(double value, double time) {
    return addEvent(EventKind::LinearRamp, value, time);
}

bool Voice::addTone(double frequency, double start, double stop) {
    if (toneCount >= kMaxTones)
        return false;
    tones[toneCount++] = Tone{frequency, start, stop};
    return true;
}

double Voice::gainAt(double t) const {
    double value = kDefaultGain;
    double previousTime = 0;
    bool havePrevious = false;
    for (int i = 0; i < eventCount; ++i) {
        const GainEvent &event = events[i];
        if (event.time <= t) {
            value = event.value;
            previousTime = event.time;
            havePrevious = true;
            continue;
        }
        if (event.kind == EventKind::LinearRamp && havePrevious) {
            // Positive, since previousTime <= t < event.time. From 0.2 at 1 s to 0.6 at 3 s, t = 2
            // gives 0.2 + 0.4 * (1 / 2) = 0.4.
            const double span = event.time - previousTime;
            return value + (event.value - value) * ((t - previousTime) / span);
        }
        return value;
    }
    return value;
}

double Voice::startTime() const {
    double start = eventCount > 0 ? events[0].time : (toneCount > 0 ? tones[0].startTime : 0);
    for (int i = 0; i < toneCount; ++i)
        start = std::min(start, tones[i].startTime);
    return start;
}

double Voice::endTime() const {
    // Without tones the end equals the start.
    double end = toneCount > 0 ? tones[0].stopTime : startTime();
    for (int i = 0; i < toneCount; ++i)
        end = std::max(end, tones[i].stopTime);
    return end;
}

void Voice::shift(double delta) {
    for (int i = 0; i < eventCount; ++i)
        events[i].time += delta;
    for (int i = 0; i < toneCount; ++i) {
        tones[i].startTime += delta;
        tones[i].stopTime += delta;
    }
}

} // namespace zentrova
