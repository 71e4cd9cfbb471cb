#pragma once

#include "common/scheduler.h"

#include <functional>

class QQuickWindow;

namespace zentrova {

// Runs `work` on the window's thread once the window has swapped its next frame (at start-up,
// its first), through the scheduler. The frame may be swapped on the render thread.
void afterNextFrame(QQuickWindow &window, Scheduler &scheduler, std::function<void()> work);

} // namespace zentrova
