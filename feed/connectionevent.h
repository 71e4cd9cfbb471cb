#pragma once

#include "feed/connectionstate.h"
#include "feed/pusherprotocol.h"

#include <QString>

#include <optional>

namespace zentrova {

// A fault the connection reports through its `error` event.
struct ConnectionError {
    enum class Type { WebSocketError, PusherError, MessageParseError, HandshakeError };
    Type type = Type::WebSocketError;
    std::optional<int> code;
    QString message;
};

// What a listener of the connection is given. Which members mean something depends on the
// event: `state_change` (previous, current), `connected` (socketId), `message` (message),
// `error` (error), `connecting_in` (delaySeconds); the other state events carry nothing.
struct ConnectionEvent {
    QString name;
    ConnectionState previous = ConnectionState::Initialized;
    ConnectionState current = ConnectionState::Initialized;
    QString socketId;
    pusher::Message message;
    ConnectionError error;
    int delaySeconds = 0;
};

} // namespace zentrova
