#pragma once

#include <QString>

namespace zentrova {

enum class ConnectionState {
    Initialized,
    Connecting,
    Connected,
    Unavailable,
    Failed,
    Disconnected
};

// The state's name as the connection's events carry it: "initialized", "connecting", …
QString connectionStateName(ConnectionState state);

} // namespace zentrova
