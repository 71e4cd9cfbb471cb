#pragma once

#include "feed/websocket.h"

#include <QUrl>

#include <memory>

namespace zentrova {

// Opens client WebSockets: text frames only, no sub-protocol, certificates always verified.
class WebSocketFactory {
public:
    virtual ~WebSocketFactory() = default;

    // False when the platform has no usable WebSocket facility (for instance no TLS backend).
    virtual bool available() const = 0;
    virtual std::unique_ptr<WebSocket> open(const QUrl &url, WebSocket::Handlers handlers) = 0;
};

} // namespace zentrova
