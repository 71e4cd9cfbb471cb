/*
 * Keeps a table of channels and moves each entry's state on from three sources: the panel's calls,
 * the connection's state changes and the server's messages. Coming up sends a subscribe for the
 * entries still unsubscribed, the confirmation makes an entry Subscribed, and going down resets it
 * so that the next connect asks again. A leave made before the confirmation is parked as Leaving
 * and finished by the confirmation or the loss of the connection. Entries are shared pointers, so
 * a method can go on using one that has meanwhile left the table.
 */
#include "feed/callfeed.h"

#include "common/logging.h"

#include <QJsonObject>

#include <algorithm>

namespace zentrova {

CallFeed::CallFeed(BroadcastConnection &connection, Scheduler &scheduler)
    : m_connection(connection)
    , m_scheduler(scheduler) {
    m_bindings.push_back(
        m_connection.onEntered(ConnectionState::Connected, [this] { onConnected(); }));
    for (ConnectionState down : {ConnectionState::Connecting, ConnectionState::Disconnected})
        m_bindings.push_back(m_connection.onEntered(down, [this] { onDown(); }));
    m_bindings.push_back(
        m_connection.onMessage([this](const pusher::Message &message) { onMessage(message); }));
}

CallFeed::~CallFeed() {
    // The bound lambdas capture `this`, so they have to go before the feed does. The connection
    // must therefore outlive the feed.
    for (BroadcastConnection::ListenerId id : m_bindings)
        m_connection.unbind(id);
    // A message being dispatched may still hold an entry; with its handlers dropped, none of them
    // runs after the feed is gone.
    for (const Entry &channel : m_channels)
        channel->dropHandlers();
}

ChannelSubscription &CallFeed::channel(const QString &name) {
    if (Entry existing = entry(name)) {
        // Asked for again while a leave awaits its confirmation: the entry becomes a fresh
        // pending one (its old handlers went with the leave).
        if (existing->m_state == ChannelState::Leaving)
            existing->m_state = ChannelState::Subscribing;
        return *existing;
    }
    m_channels.push_back(std::make_shared<ChannelSubscription>(name));
    ChannelSubscription &created = *m_channels.back();
    // Without a connection this sends nothing: the entry stays Unsubscribed and onConnected() asks
    // for it later.
    subscribe(created);
    return created;
}

void CallFeed::leaveChannel(const QString &name) {
    // This copy keeps the entry alive past remove(). It matters for `name` too, which may refer to
    // the entry's own text, as when onMessage() calls here, and is still read for the unsubscribe
    // event.
    const Entry channel = entry(name);
    if (!channel)
        return;
    channel->dropHandlers();
    if (channel->m_state == ChannelState::Subscribing ||
        channel->m_state == ChannelState::Leaving) {
        // The confirmation still awaited completes the leave.
        channel->m_state = ChannelState::Leaving;
        return;
    }
    // Read before the state is overwritten: a channel not asked for on this socket needs no
    // unsubscribe, so its entry just goes.
    const bool wasSubscribed = channel->m_state == ChannelState::Subscribed;
    channel->m_state = ChannelState::Unsubscribed;
    remove(*channel);
    if (wasSubscribed)
        m_connection.sendEvent(pusher::events::unsubscribe,
                               QJsonObject{{QStringLiteral("channel"), name}});
}

// The pointer is not an owning one; it stays good only while the table holds the entry.
const ChannelSubscription *CallFeed::find(const QString &name) const {
    return entry(name).get();
}

QStringList CallFeed::channelNames() const {
    QStringList names;
    for (const Entry &channel : m_channels)
        names.append(channel->name());
    return names;
}

int CallFeed::handlerCount() const {
    int count = 0;
    for (const Entry &channel : m_channels)
        count += channel->handlerCount();
    return count;
}

void CallFeed::subscribe(ChannelSubscription &channel) {
    if (channel.m_state == ChannelState::Leaving) {
        channel.m_state = ChannelState::Subscribing;
        return;
    }
    // An entry already Subscribing or Subscribed is not asked for a second time, so this can run
    // over the whole table.
    if (channel.m_state != ChannelState::Unsubscribed ||
        m_connection.state() != ConnectionState::Connected)
        return;
    // Public channel: no authorization, `auth` is the empty text.
    const QJsonObject data{{QStringLiteral("auth"), QString()},
                           {QStringLiteral("channel"), channel.name()}};
    // During the moment between a socket's loss and the reconnection nothing can be sent; the
    // next `connected` asks again.
    if (m_connection.sendEvent(pusher::events::subscribe, data)) {
        // The channels are the live call handling's concern, and logged with it.
        qCDebug(lcLive).noquote() << "subscribing to" << clipped(channel.name(), 80);
        channel.m_state = ChannelState::Subscribing;
    }
}

void CallFeed::onConnected() {
    const std::vector<Entry> channels = m_channels;
    for (const Entry &channel : channels)
        subscribe(*channel);
}

void CallFeed::onDown() {
    // A channel left while pending is not asked for again on the next socket.
    const std::vector<Entry> channels = m_channels;
    // Walks the copy, because remove() erases from m_channels and would invalidate the iterators
    // of a loop over it.
    for (const Entry &channel : channels) {
        const bool left = channel->m_state == ChannelState::Leaving;
        channel->m_state = ChannelState::Unsubscribed;
        if (left)
            remove(*channel);
    }
}

void CallFeed::onMessage(const pusher::Message &message) {
    if (!message.channel)
        return;
    // Holding the entry here keeps it alive while its handlers run, even if one of them leaves the
    // channel.
    const Entry channel = entry(*message.channel);
    if (!channel)
        return;
    if (message.event == pusher::events::internalSubscriptionSucceeded) {
        // The flag is taken before the state changes. Setting Subscribed first makes
        // leaveChannel() take its final branch, which removes the entry and sends the unsubscribe;
        // still at Leaving, it would only go on waiting.
        const bool left = channel->m_state == ChannelState::Leaving;
        channel->m_state = ChannelState::Subscribed;
        qCInfo(lcLive).noquote() << "subscribed to" << clipped(channel->name(), 80);
        if (left) {
            leaveChannel(channel->name());
            return;
        }
        // Handlers get the confirmation under its public name, since names with the internal
        // prefix are filtered out below.
        channel->dispatch(
            pusher::events::subscriptionSucceeded, message.data,
            [this](const std::function<void()> &call) { m_scheduler.dispatch(call); });
        return;
    }
    if (message.event.startsWith(pusher::events::internalPrefix))
        return; // subscription_count and the like mean nothing to the panel
    // A refusal is only logged here; it then goes on to the handlers like any other event.
    if (message.event == pusher::events::subscriptionError) {
        const QJsonValue status = message.data.toObject().value(QLatin1String("status"));
        qCInfo(lcLive).noquote().nospace()
            << "subscription to " << clipped(channel->name(), 80) << " refused"
            << (status.isDouble() ? QStringLiteral(" (status %1)").arg(status.toInt()) : QString());
    }
    channel->dispatch(message.event, message.data,
                      [this](const std::function<void()> &call) { m_scheduler.dispatch(call); });
}

// Matches by address, not by name. Callers hold their own pointer to the entry, as the erase may
// release the table's last one.
void CallFeed::remove(const ChannelSubscription &channel) {
    m_channels.erase(std::remove_if(m_channels.begin(), m_channels.end(),
                                    [&channel](const Entry &e) { return e.get() == &channel; }),
                     m_channels.end());
}

CallFeed::Entry CallFeed::entry(const QString &name) const {
    const auto it = std::find_if(m_channels.begin(), m_channels.end(),
                                 [&name](const Entry &e) { return e->name() == name; });
    return it == m_channels.end() ? Entry{} : *it;
}

} // namespace zentrova
