#pragma once

#include "voice.h"

#include <functional>
#include <memory>

namespace zentrova {

// The audio output context: an output with a clock of its own against which voices are
// scheduled in advance. At most one at a time; its user never closes one that works, and
// replaces one that has closed.
class AudioOutput {
public:
    enum class State {
        Suspended, // the clock stands still until the output runs
        Running,
        Closed, // the output failed or the sound server dropped it; nothing more will sound
    };

    virtual ~AudioOutput() = default;

    virtual State state() const = 0;
    // Asks the output to run; never waits, and a failure is ignored.
    virtual void resume() = 0;
    // Seconds on the output's clock.
    virtual double currentTime() const = 0;
    // Hands a voice over for rendering at the times it carries and returns at once. Nothing
    // refers to it afterwards; it is released once it has stopped.
    virtual void schedule(const Voice &voice) = 0;
};

// Opens the output context and returns at once: nullptr where the machine is known to have no
// audio output, or an output that turns Closed once it finds none.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

} // namespace zentrova
