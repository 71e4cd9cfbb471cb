#pragma once

#include <QString>

#include <optional>

namespace zentrova {

// A fault the connection reports to its error listeners.
struct ConnectionError {
    enum class Type { WebSocketError, PusherError, MessageParseError, HandshakeError };
    Type type = Type::WebSocketError;
    std::optional<int> code;
    QString message;
};

} // namespace zentrova
