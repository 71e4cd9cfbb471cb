#pragma once

#include "common/scheduler.h"

#include <functional>

namespace zentrova {

// When the speech service is opened. Opening may start the service, which then reads every
// voice it has: most of a second of one core, which at start-up competes with building the
// panel screen on a two-core PC. So it waits for the loaded panel's first frame; no call can
// come before then, since the live feed joins only once the panel has loaded. A panel that does
// not load (no network, a refused token) still opens it kBoundMs after the window first shows,
// so that it speaks as soon as it recovers.
class SpeechOpening {
public:
    static constexpr qint64 kBoundMs = 10000;

    SpeechOpening(Scheduler &scheduler, std::function<void()> open);
    ~SpeechOpening();
    SpeechOpening(const SpeechOpening &) = delete;
    SpeechOpening &operator=(const SpeechOpening &) = delete;

    // The window has shown its first frame: the bound starts. Later calls change nothing.
    void windowShown();
    // A frame of the loaded panel has shown: opens now, unless it is open already.
    void panelShown();

    bool opened() const { return m_opened; }

private:
    void openOnce();

    Scheduler &m_scheduler;
    std::function<void()> m_open;
    Scheduler::TaskId m_bound = 0;
    bool m_armed = false;
    bool m_opened = false;
};

} // namespace zentrova
