#pragma once

#include "feed/broadcastconnection.h"
#include "testing/feedfakenetworkmonitor.h"
#include "testing/feedfakewebsocket.h"
#include "testing/manualscheduler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace zentrova::test {

// A connection on a virtual clock with fake sockets and network, recording every event.
struct FeedRig {
    ManualScheduler scheduler;
    FakeWebSocketFactory factory;
    FakeNetworkMonitor network;
    std::unique_ptr<BroadcastConnection> connection;
    QStringList states;      // "connecting>unavailable@10000"
    QStringList errors;      // "HandshakeError" or "PusherError:4001"
    QList<int> connectingIn; // seconds
    QList<pusher::Message> messages;
    // The random source of the paced waits; the middle of the range keeps every wait exact.
    std::function<double()> random = [] { return 0.5; };

    explicit FeedRig(BroadcastSettings settings = testSettings()) {
        connection = std::make_unique<BroadcastConnection>(scheduler, factory, network, settings,
                                                           [this] { return random(); });
        connection->onStateChange([this](ConnectionState previous, ConnectionState current) {
            states.append(connectionStateName(previous) + QLatin1Char('>') +
                          connectionStateName(current) + QLatin1Char('@') +
                          QString::number(scheduler.nowMs()));
        });
        connection->onError([this](const ConnectionError &error) {
            static const char *names[] = {"WebSocketError", "PusherError", "MessageParseError",
                                          "HandshakeError"};
            QString text = QString::fromLatin1(names[int(error.type)]);
            if (error.code)
                text += QLatin1Char(':') + QString::number(*error.code);
            errors.append(text);
        });
        connection->onConnectingIn([this](int seconds) { connectingIn.append(seconds); });
        connection->onMessage([this](const pusher::Message &message) { messages.append(message); });
    }

    static BroadcastSettings testSettings() {
        BroadcastSettings settings;
        settings.key = QStringLiteral("0123456789abcdef0123456789abcdef");
        settings.wsHost = QStringLiteral("ws.example.test");
        settings.wssPort = 443;
        settings.clientVersion = QStringLiteral("0.1.0");
        return settings;
    }

    QString state() const { return connection->stateName(); }

    // Starts connecting and accepts a handshake on the first socket.
    void connectNow(int activityTimeoutS = 120) {
        connection->connect();
        factory.last().establish(QStringLiteral("1.1"), activityTimeoutS);
        scheduler.flush();
    }

    // Frames written on a peer that are pings.
    static int count(const FakeSocketPeer &peer, const QString &frame) {
        return int(peer.sent.count(frame));
    }
};

// A frame whose data is a text holding JSON, as the broadcast server usually sends it.
inline QString textDataFrame(const QString &event, const QString &channel,
                             const QString &dataText) {
    QJsonObject frame{{QStringLiteral("event"), event}, {QStringLiteral("data"), dataText}};
    if (!channel.isEmpty())
        frame.insert(QStringLiteral("channel"), channel);
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

inline const QString pingFrame = QStringLiteral(R"({"event":"pusher:ping","data":{}})");
inline const QString pongFrame = QStringLiteral(R"({"event":"pusher:pong","data":{}})");

} // namespace zentrova::test
