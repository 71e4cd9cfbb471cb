#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace zentrova {
struct BroadcastSettings;
}

// Wire rules of the Pusher protocol (version 7) as the panel speaks it: pure functions, so the
// connection's state machine only calls them.
namespace zentrova::pusher {

inline constexpr int protocolVersion = 7;

// One decoded message. `data` is Undefined when the frame had none.
struct Message {
    QString event;
    std::optional<QString> channel;
    QJsonValue data;
    std::optional<QString> userId;
};

struct DecodeResult {
    std::optional<Message> message; // none: the frame is no message
    QString error;                  // why, when there is no message
};

enum class Reaction { None, Backoff, Retry, TlsOnly, Refused };

// The protocol's own event names; "pusher_internal:" ones are the server's to the library and
// never reach a channel's handlers.
namespace events {
inline const QString connectionEstablished = QStringLiteral("pusher:connection_established");
inline const QString error = QStringLiteral("pusher:error");
inline const QString ping = QStringLiteral("pusher:ping");
inline const QString pong = QStringLiteral("pusher:pong");
inline const QString subscribe = QStringLiteral("pusher:subscribe");
inline const QString unsubscribe = QStringLiteral("pusher:unsubscribe");
inline const QString subscriptionSucceeded = QStringLiteral("pusher:subscription_succeeded");
inline const QString subscriptionError = QStringLiteral("pusher:subscription_error");
inline const QString internalPrefix = QStringLiteral("pusher_internal:");
inline const QString internalSubscriptionSucceeded =
    QStringLiteral("pusher_internal:subscription_succeeded");
} // namespace events

// Close codes: the WebSocket ones the panel tells apart, and the first of the protocol's own.
namespace closecodes {
inline constexpr int normal = 1000;
inline constexpr int goingAway = 1001;
inline constexpr int protocolError = 1002;
inline constexpr int unsupportedData = 1003;
inline constexpr int firstPusher = 4000;
} // namespace closecodes

// A close (or pusher:error) that ends the socket as planned, and is no error to report.
inline bool isNormalClose(int code) {
    return code == closecodes::normal || code == closecodes::goingAway;
}
// One of the protocol's own codes (4000 and up), as opposed to the WebSocket's.
inline bool isPusherCode(int code) {
    return code >= closecodes::firstPusher;
}
// The peer closed over what it was sent, not because the line died: such a socket's short life
// says nothing about how long a silent line survives.
inline bool isContentClose(int code) {
    return code == closecodes::protocolError || code == closecodes::unsupportedData;
}

// wss://{host}:{port}/app/{key}?protocol=7&client=…&version=…&flash=false
QUrl connectionUrl(const BroadcastSettings &settings);

// `event`, `data` and then `channel`, in that order; `data` is left out when Undefined.
QString encodeMessage(const QString &event, const QJsonValue &data,
                      const std::optional<QString> &channel = std::nullopt);

// A frame that is no JSON object, or whose `event` is no text, is no message. A `data` text
// holding JSON is replaced by what it holds; other texts stay as they are.
DecodeResult decodeFrame(const QString &frame);

// Reaction to a close code or to the code of a pusher:error; nullopt is a pusher:error that
// carries no code.
Reaction reactionForCode(std::optional<int> code);

// The activity timeout a handshake's `activity_timeout` asks for, in ms, or none when the
// handshake is faulty: the member is absent (or null) or the number 0. A positive number counts
// in seconds but never below 1 s; any other value (a negative number, a text, anything that is
// no number) also counts as 1 s, the most careful choice, so that the line is still tested.
std::optional<qint64> activityTimeoutMs(const QJsonValue &value);

// The code of a pusher:error's data: an integral number, else none.
std::optional<int> errorCode(const QJsonValue &data);

QString reactionName(Reaction reaction);

} // namespace zentrova::pusher
