#pragma once

#include <array>

namespace zentrova {

// One gain stage connected to the output, with the sine tone sources connected to it: the unit
// the UI thread hands to the audio thread. Plain data of fixed size so the hand-over never
// allocates. Times are seconds on the output's clock.
struct Voice {
    static constexpr int kMaxEvents = 8;
    static constexpr int kMaxTones = 4;
    // Value of the gain before its first event (the platform's gain stages start at unity).
    static constexpr double kDefaultGain = 1.0;

    enum class EventKind {
        Set,        // the gain takes the value at the time
        LinearRamp, // the gain runs in a line from the previous event's value and time to this one
    };
    struct GainEvent {
        EventKind kind = EventKind::Set;
        double time = 0;
        double value = 0;
    };
    struct Tone {
        double frequency = 0; // Hz, sine starting at phase 0 at startTime
        double startTime = 0;
        double stopTime = 0; // silent from here on
    };

    std::array<GainEvent, kMaxEvents> events{};
    int eventCount = 0;
    std::array<Tone, kMaxTones> tones{};
    int toneCount = 0;

    // Events are kept in time order; one at the same time as an earlier one goes after it.
    // False when the voice is full.
    bool setValueAt(double value, double time);
    bool linearRampTo(double value, double time);
    bool addTone(double frequency, double startTime, double stopTime);

    // The gain at time t. A ramp with no event before it holds the default gain until its time.
    // After the last event the gain keeps the last value.
    double gainAt(double t) const;
    // Earliest event or tone start; the voice does nothing before it.
    double startTime() const;
    // When the last tone stops; nothing sounds from then on.
    double endTime() const;
    // Moves every event and tone by delta seconds.
    void shift(double delta);

private:
    bool addEvent(EventKind kind, double value, double time);
};

} // namespace zentrova
