#include "feed/channelsubscription.h"

#include <algorithm>

namespace zentrova {

ChannelSubscription &ChannelSubscription::listen(const QString &event, Handler handler) {
    const QString wireName = event.startsWith(QLatin1Char('.')) ? event.mid(1) : event;
    m_handlers.push_back({m_nextId++, wireName, std::move(handler)});
    return *this;
}

void ChannelSubscription::dispatch(
    const QString &event, const QJsonValue &data,
    const std::function<void(const std::function<void()> &)> &guard) {
    std::vector<quint64> ids;
    for (const Binding &binding : m_handlers) {
        if (binding.event == event)
            ids.push_back(binding.id);
    }
    for (quint64 id : ids) {
        const auto it = std::find_if(m_handlers.begin(), m_handlers.end(),
                                     [id](const Binding &binding) { return binding.id == id; });
        if (it == m_handlers.end())
            continue;
        const Handler handler = it->handler;
        if (handler)
            guard([&handler, &data] { handler(data); });
    }
}

} // namespace zentrova
