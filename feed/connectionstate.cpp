/*
 * Maps each connection state to its fixed lower-case name.
 */
#include "feed/connectionstate.h"

namespace zentrova {

QString connectionStateName(ConnectionState state) {
    switch (state) {
    case ConnectionState::Initialized:
        return QStringLiteral("initialized");
    case ConnectionState::Connecting:
        return QStringLiteral("connecting");
    case ConnectionState::Connected:
        return QStringLiteral("connected");
    case ConnectionState::Unavailable:
        return QStringLiteral("unavailable");
    case ConnectionState::Failed:
        return QStringLiteral("failed");
    case ConnectionState::Disconnected:
        return QStringLiteral("disconnected");
    }
    // Reached only by a value outside the enumeration, which gives a null string. Without a
    // default case, a compiler can warn about an enumerator that has no name yet.
    return {};
}

} // namespace zentrova
