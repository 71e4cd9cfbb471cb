#pragma once

#include "audiofakeoutput.h"

namespace zentrova::test {

// Hands out one FakeAudioOutput per factory call, or none for a machine without audio output,
// and keeps a pointer to the last one made so the test can look inside.
class FakeAudioOutputFactory {
public:
    explicit FakeAudioOutputFactory(bool available = true,
                                    AudioOutput::State initial = AudioOutput::State::Running)
        : m_available(available)
        , m_initial(initial) {}

    AudioOutputFactory factory() {
        return [this]() -> std::unique_ptr<AudioOutput> {
            ++m_calls;
            if (!m_available)
                return nullptr;
            auto output = std::make_unique<FakeAudioOutput>(m_initial);
            m_last = output.get();
            return output;
        };
    }

    int calls() const { return m_calls; }
    // The last output made; owned by whoever called the factory.
    FakeAudioOutput *output() const { return m_last; }

private:
    bool m_available;
    AudioOutput::State m_initial;
    int m_calls = 0;
    FakeAudioOutput *m_last = nullptr;
};

} // namespace zentrova::test
