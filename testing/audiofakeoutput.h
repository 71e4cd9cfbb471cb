#pragma once

#include "audio/audiooutput.h"

#include <QList>

namespace zentrova::test {

// Audio output context for tests: a clock the test sets, a state the test sets, and a record
// of every voice scheduled and every resume asked for. resume() only counts; the test decides
// whether the output then runs (setState).
class FakeAudioOutput final : public AudioOutput {
public:
    // live, when given, counts the outputs in existence.
    explicit FakeAudioOutput(State initial = State::Running, int *live = nullptr)
        : m_state(initial)
        , m_live(live) {
        if (m_live)
            ++*m_live;
    }
    ~FakeAudioOutput() override {
        if (m_live)
            --*m_live;
    }
    FakeAudioOutput(const FakeAudioOutput &) = delete;
    FakeAudioOutput &operator=(const FakeAudioOutput &) = delete;

    State state() const override { return m_state; }
    void resume() override { ++m_resumeRequests; }
    // Each read moves the clock on by the step set (0 unless set), as a running clock would.
    double currentTime() const override {
        const double now = m_time;
        m_time += m_stepPerRead;
        return now;
    }
    void schedule(const Voice &voice) override { m_scheduled.append(voice); }

    void setState(State state) { m_state = state; }
    void setCurrentTime(double seconds) { m_time = seconds; }
    void setStepPerRead(double seconds) { m_stepPerRead = seconds; }
    int resumeRequests() const { return m_resumeRequests; }
    const QList<Voice> &scheduled() const { return m_scheduled; }

private:
    State m_state;
    int *m_live;
    mutable double m_time = 0;
    double m_stepPerRead = 0;
    int m_resumeRequests = 0;
    QList<Voice> m_scheduled;
};

} // namespace zentrova::test
