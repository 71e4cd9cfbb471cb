/*
 * Holds the settings and the random source until start(), then builds the connection and its feed
 * from them.
 */
#include "feed/broadcastservice.h"

namespace zentrova {

BroadcastService::BroadcastService(Scheduler &scheduler, WebSocketFactory &factory,
                                   NetworkMonitor &network, BroadcastSettings settings,
                                   Backoff::Random random)
    : m_scheduler(scheduler)
    , m_factory(factory)
    , m_network(network)
    , m_settings(std::move(settings))
    , m_random(std::move(random)) {}

BroadcastService::~BroadcastService() {
    // The feed first: it unbinds from the connection it listens to.
    m_feed.reset();
    m_connection.reset();
}

void BroadcastService::start() {
    if (m_connection)
        return;
    m_connection = std::make_unique<BroadcastConnection>(m_scheduler, m_factory, m_network,
                                                         m_settings, m_random);
    // The feed binds its listeners in its constructor, so it has to exist before connect();
    // otherwise early state changes could pass it by.
    m_feed = std::make_unique<CallFeed>(*m_connection, m_scheduler);
    m_connection->connect();
}

} // namespace zentrova
