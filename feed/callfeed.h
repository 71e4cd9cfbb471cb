#pragma once

#include "common/scheduler.h"
#include "feed/broadcastconnection.h"
#include "feed/channelsubscription.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zentrova {

// The channels the panel asks for on the one broadcast connection: subscribes them whenever the
// connection is up, again after every reconnection, leaves them on request and hands each channel
// message to the handlers bound on its channel. Public channels only.
class CallFeed {
public:
    // Binds to the connection at once; create it before any channel is asked for.
    CallFeed(BroadcastConnection &connection, Scheduler &scheduler);
    ~CallFeed();

    CallFeed(const CallFeed &) = delete;
    CallFeed &operator=(const CallFeed &) = delete;

    // The table's entry for the name, created and subscribed when there is none. The reference
    // stays valid until the channel is left.
    ChannelSubscription &channel(const QString &name);
    // Leaves exactly that channel; a name the table does not hold changes nothing. Handlers
    // bound before the leave are never called again.
    void leaveChannel(const QString &name);

    const ChannelSubscription *find(const QString &name) const;
    int channelCount() const { return int(m_channels.size()); }
    QStringList channelNames() const;
    int handlerCount() const;

private:
    using Entry = std::shared_ptr<ChannelSubscription>;

    void subscribe(ChannelSubscription &channel);
    void onConnected();
    void onDown();
    void onMessage(const pusher::Message &message);
    void remove(const ChannelSubscription &channel);
    Entry entry(const QString &name) const;

    BroadcastConnection &m_connection;
    Scheduler &m_scheduler;
    std::vector<Entry> m_channels; // in the order the entries were added
    std::vector<BroadcastConnection::ListenerId> m_bindings;
};

} // namespace zentrova
