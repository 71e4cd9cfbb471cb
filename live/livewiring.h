#pragma once

#include "audio/audiooutput.h"
#include "common/backoff.h"
#include "common/scheduler.h"
#include "feed/broadcastsettings.h"

#include <functional>

namespace zentrova {

class InputEventSource;
class LiveCallHandling;
class NetworkMonitor;
class PanelSession;
class SpeechEngine;
class WebSocketFactory;

// What the live path of a session is made of. The program, its benchmarks and its tests all
// hand theirs to liveActivities(), so they run one and the same wiring.
struct LiveWiring {
    Scheduler &scheduler;
    WebSocketFactory &sockets;
    NetworkMonitor &network;
    BroadcastSettings settings;
    AudioOutputFactory audioOutputs;
    SpeechEngine *speech = nullptr;
    // Where a first input unlocks audio; none in runs without a window.
    InputEventSource *input = nullptr;
    // Spreads the waits between reconnections; a fixed value makes a run repeat exactly.
    Backoff::Random random = Backoff::systemRandom();
    // Told of each session's call handling once it is made, for whoever looks into it.
    std::function<void(LiveCallHandling &)> made;
};

// The session's activities (PanelSession::Deps::addActivities): one broadcast connection with
// its call feed, an announcer and the call handling that joins them to the controller.
std::function<void(PanelSession &)> liveActivities(LiveWiring wiring);

} // namespace zentrova
