#pragma once

#include "audiofakeoutput.h"

namespace zentrova::test {

// Hands out one FakeAudioOutput per factory call, or none for a machine without audio output,
// and keeps a pointer to the last one made so the test can look inside. Whether there is a
// device, and the state a new output starts in, may change between calls (a sound server
// that comes up late, or fails to open the device).
class FakeAudioOutputFactory {
public:
    explicit FakeAudioOutputFactory(bool available = true,
                                    AudioOutput::State initial = AudioOutput::State::Running)
        : m_available(available)
        , m_initial(initial) {}

    AudioOutputFactory factory() {
        return [this]() -> std::unique_ptr<AudioOutput> {
            ++m_calls;
            if (!m_available) {
                m_last = nullptr;
                return nullptr;
            }
            if (m_live > 0)
                ++m_overlaps;
            auto output = std::make_unique<FakeAudioOutput>(m_initial, &m_live);
            m_last = output.get();
            return output;
        };
    }

    void setAvailable(bool available) { m_available = available; }
    void setInitialState(AudioOutput::State initial) { m_initial = initial; }

    int calls() const { return m_calls; }
    // The output made by the last call, nullptr when it made none; owned by whoever called the
    // factory, and gone once that owner lets it go.
    FakeAudioOutput *output() const { return m_last; }
    // Outputs now in existence, and how often one was made while another still existed.
    int live() const { return m_live; }
    int overlaps() const { return m_overlaps; }

private:
    bool m_available;
    AudioOutput::State m_initial;
    int m_calls = 0;
    int m_live = 0;
    int m_overlaps = 0;
    FakeAudioOutput *m_last = nullptr;
};

} // namespace zentrova::test
