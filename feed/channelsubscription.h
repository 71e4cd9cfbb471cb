#pragma once

#include "common/listeners.h"

#include <QJsonValue>
#include <QString>

#include <functional>

namespace zentrova {

class CallFeed;

// Where a channel's subscription stands on the current socket.
enum class ChannelState {
    Unsubscribed, // not asked for yet on this socket (or no socket is up)
    Subscribing,  // asked for, the server's confirmation awaited
    Subscribed,
    Leaving // left while its confirmation is awaited; the confirmation completes the leave
};

// One channel of the call feed: its subscription state and the handlers bound to its events.
// Handlers stay bound over any number of reconnections, until the channel is left.
class ChannelSubscription {
public:
    using Handler = std::function<void(const QJsonValue &data)>;

    explicit ChannelSubscription(QString name)
        : m_name(std::move(name)) {}
    ChannelSubscription(const ChannelSubscription &) = delete;
    ChannelSubscription &operator=(const ChannelSubscription &) = delete;

    const QString &name() const { return m_name; }
    ChannelState state() const { return m_state; }

    // Binds a handler to an event. A leading "." asks for the exact wire name (".TicketCalled"
    // binds "TicketCalled"); a name without it is used as given.
    ChannelSubscription &listen(const QString &event, Handler handler);

    int handlerCount() const { return m_handlers.count(); }

private:
    friend class CallFeed;

    // Calls every handler bound to exactly this event name, in the order bound. A handler dropped
    // meanwhile (the channel left by an earlier handler) is not called.
    void dispatch(const QString &event, const QJsonValue &data,
                  const std::function<void(const std::function<void()> &)> &guard) {
        m_handlers.notify(event, guard, data);
    }
    void dropHandlers() { m_handlers.clear(); }

    QString m_name;
    ChannelState m_state = ChannelState::Unsubscribed;
    KeyedListeners<QString, const QJsonValue &> m_handlers; // by wire name
};

} // namespace zentrova
