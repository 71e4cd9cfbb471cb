#include "feed/channelsubscription.h"

namespace zentrova {

ChannelSubscription &ChannelSubscription::listen(const QString &event, Handler handler) {
    const QString wireName = event.startsWith(QLatin1Char('.')) ? event.mid(1) : event;
    // An empty handler still counts as bound, and does nothing.
    if (!handler)
        handler = [](const QJsonValue &) {};
    m_handlers.add(wireName, std::move(handler));
    return *this;
}

} // namespace zentrova
