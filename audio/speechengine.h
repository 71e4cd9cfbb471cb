#pragma once

#include <QString>

#include <functional>

namespace zentrova {

// One speech request: the text and the language it is read in.
struct Utterance {
    QString text;
    // BCP 47 tag such as "pt-BR"; empty speaks in the engine's default language and voice.
    QString language;

    bool operator==(const Utterance &) const = default;
};

// A speech synthesizer that speaks one utterance at a time. say() while speaking cuts the
// current utterance short, so queueing is up to the caller (SpeechQueue).
class SpeechEngine {
public:
    enum class State {
        Loading,  // not ready yet; it reports Ready (or Error) when it is
        Ready,    // idle, say() starts at once
        Speaking, // also while paused
        Error,    // cannot speak now
    };
    using StateHandler = std::function<void(State)>;

    virtual ~SpeechEngine() = default;

    virtual State state() const = 0;
    virtual void say(const Utterance &utterance) = 0;
    // Called on the thread that owns the engine after every change of state.
    virtual void setStateHandler(StateHandler handler) = 0;
    // Drops the speech service and opens it afresh, as after a restart of the service: what
    // was being spoken ends, nothing from the dropped service is reported any more, and the
    // engine reports Loading and then Ready or Error. Never waits for the service. An engine
    // that holds no service has nothing to drop and ignores it, and one whose service is still
    // opening keeps that opening.
    virtual void rebuild() {}
};

} // namespace zentrova
