#pragma once

#include <QJsonValue>
#include <QString>

#include <functional>
#include <vector>

namespace zentrova {

class CallFeed;

// One channel of the call feed: its subscription flags and the handlers bound to its events.
// Handlers stay bound over any number of reconnections, until the channel is left.
class ChannelSubscription {
public:
    using Handler = std::function<void(const QJsonValue &data)>;

    explicit ChannelSubscription(QString name)
        : m_name(std::move(name)) {}
    ChannelSubscription(const ChannelSubscription &) = delete;
    ChannelSubscription &operator=(const ChannelSubscription &) = delete;

    const QString &name() const { return m_name; }
    bool subscribed() const { return m_subscribed; }
    bool subscriptionPending() const { return m_pending; }
    bool subscriptionCancelled() const { return m_cancelled; }

    // Binds a handler to an event. A leading "." asks for the exact wire name (".TicketCalled"
    // binds "TicketCalled"); a name without it is used as given.
    ChannelSubscription &listen(const QString &event, Handler handler);

    int handlerCount() const { return int(m_handlers.size()); }

private:
    friend class CallFeed;

    struct Binding {
        quint64 id;
        QString event;
        Handler handler;
    };

    // Calls every handler bound to exactly this event name, in the order bound. A handler dropped
    // meanwhile (the channel left by an earlier handler) is not called.
    void dispatch(const QString &event, const QJsonValue &data,
                  const std::function<void(const std::function<void()> &)> &guard);
    void dropHandlers() { m_handlers.clear(); }

    QString m_name;
    bool m_subscribed = false;
    bool m_pending = false;
    bool m_cancelled = false;
    std::vector<Binding> m_handlers;
    quint64 m_nextId = 1;
};

} // namespace zentrova
