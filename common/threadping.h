#pragma once

#include <functional>

namespace zentrova {

// Asks a thread the UI waits on (audio, speech) to run a no-op. The ping posts it to that
// thread; `answered` then runs on the UI thread once the no-op has run there. A thread stuck
// inside a library never answers, which is how a watchdog learns of it.
using ThreadPing = std::function<void(std::function<void()> answered)>;

} // namespace zentrova
