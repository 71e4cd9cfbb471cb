#pragma once

#include "audio/rendercontext.h"
#include "audio/speechengine.h"

#include <functional>

class QQuickWindow;

namespace zentrova {

class PanelApp;

// Ways to watch the running program from outside, for measuring it; the panel itself sets none.
struct PanelProgramHooks {
    // Once the window exists, before the event loop starts.
    std::function<void(QQuickWindow &window, PanelApp &app)> windowCreated;
    // Every block the audio thread renders, on that thread.
    RenderTap audioTap;
    // Every state the speech engine reports, with the text last handed to it, on the UI thread.
    std::function<void(SpeechEngine::State state, const QString &text)> speechTap;
};

// The whole program: builds the Qt implementations of the panel's interfaces, wires them,
// opens the window and runs the event loop. Returns the exit status.
int runPanelProgram(int argc, char *argv[], const PanelProgramHooks &hooks = {});

} // namespace zentrova
