#pragma once

#include "common/scheduler.h"
#include "feed/broadcastconnection.h"
#include "feed/broadcastsettings.h"
#include "feed/callfeed.h"
#include "feed/networkmonitor.h"
#include "feed/websocketfactory.h"

#include <memory>

namespace zentrova {

// The one broadcast connection of a UI run and its call feed. Nothing is made until start(),
// which creates both (the feed bound before any channel is asked for) and starts connecting.
// Destroying the service tears everything down silently.
class BroadcastService {
public:
    BroadcastService(Scheduler &scheduler, WebSocketFactory &factory, NetworkMonitor &network,
                     BroadcastSettings settings, Backoff::Random random = Backoff::systemRandom());
    ~BroadcastService();

    BroadcastService(const BroadcastService &) = delete;
    BroadcastService &operator=(const BroadcastService &) = delete;

    // Creates the connection and its feed and starts connecting; later calls change nothing.
    void start();
    bool started() const { return m_connection != nullptr; }
    // Null until started.
    BroadcastConnection *connection() const { return m_connection.get(); }
    CallFeed *feed() const { return m_feed.get(); }

private:
    Scheduler &m_scheduler;
    WebSocketFactory &m_factory;
    NetworkMonitor &m_network;
    const BroadcastSettings m_settings;
    Backoff::Random m_random;
    std::unique_ptr<BroadcastConnection> m_connection;
    std::unique_ptr<CallFeed> m_feed;
};

} // namespace zentrova
