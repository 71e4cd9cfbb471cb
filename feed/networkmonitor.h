#pragma once

#include "common/listeners.h"

#include <functional>

namespace zentrova {

// The operating system's network online and offline notifications, and its return from a
// suspend, after which open sockets are often dead without anything having said so.
class NetworkMonitor {
public:
    enum class Change { Online, Offline, Resumed };
    using Handler = std::function<void(Change)>;
    using ListenerId = Listeners<Change>::Id;

    virtual ~NetworkMonitor() = default;

    // Every listener hears every change, in the order added; several may listen at once.
    ListenerId addListener(Handler handler) { return m_listeners.add(std::move(handler)); }
    bool removeListener(ListenerId id) { return m_listeners.remove(id); }
    int listenerCount() const { return m_listeners.count(); }

protected:
    // For the implementations: tells every listener, each through `call` (a guard of the
    // caller's choosing).
    template <typename Call> void notify(const Call &call, Change change) {
        m_listeners.notify(call, change);
    }
    void notify(Change change) {
        m_listeners.notify([](const auto &listener) { listener(); }, change);
    }

private:
    Listeners<Change> m_listeners;
};

} // namespace zentrova
