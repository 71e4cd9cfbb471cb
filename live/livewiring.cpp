#include "live/livewiring.h"

#include "audio/callannouncer.h"
#include "core/panelsession.h"
#include "feed/broadcastservice.h"
#include "live/livecallhandling.h"

#include <memory>

namespace zentrova {

std::function<void(PanelSession &)> liveActivities(LiveWiring wiring) {
    return [wiring = std::move(wiring)](PanelSession &session) {
        auto handling = std::make_unique<LiveCallHandling>(
            wiring.scheduler, session.controller(), session.statusStore(),
            std::make_unique<BroadcastService>(wiring.scheduler, wiring.sockets, wiring.network,
                                               wiring.settings, wiring.random),
            std::make_unique<CallAnnouncer>(wiring.scheduler, wiring.audioOutputs, wiring.speech),
            wiring.input);
        if (wiring.made)
            wiring.made(*handling);
        session.addActivity(std::move(handling));
    };
}

} // namespace zentrova
