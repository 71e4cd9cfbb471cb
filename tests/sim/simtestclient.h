#pragma once

#include "common/tlsconfig.h"
#include "tools/sim/simserver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

namespace zentrova::sim::test {

constexpr int ioTimeoutMs = 20000; // generous: the machine is shared and loaded

inline QByteArray readFile(const char *path) {
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Client TLS settings that trust the certificate authority of this test run, and nothing else
// beyond the system store.
inline QSslConfiguration clientTls() {
    return zentrova::tlsConfiguration(readFile(ZENTROVA_TEST_CA));
}

inline SimOptions serverOptions() {
    SimOptions options;
    options.appKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    options.certPem = readFile(ZENTROVA_TEST_CERT);
    options.keyPem = readFile(ZENTROVA_TEST_KEY);
    return options;
}

inline QJsonObject parseObject(const QString &text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A bare WebSocket peer that records what it gets, including whether a close frame came: in Qt
// 6.4 aboutToClose precedes disconnected exactly when the peer sent one.
class SimTestClient : public QObject {
public:
    SimTestClient() {
        socket.setSslConfiguration(clientTls());
        connect(&socket, &QWebSocket::textMessageReceived, this,
                [this](const QString &frame) { frames.append(frame); });
        connect(&socket, &QWebSocket::aboutToClose, this,
                [this] { lifecycle.append(QStringLiteral("aboutToClose")); });
        connect(&socket, &QWebSocket::disconnected, this,
                [this] { lifecycle.append(QStringLiteral("disconnected")); });
    }

    bool open(quint16 port, const QString &appKey) {
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(QUrl(QStringLiteral("wss://localhost:%1/app/%2?protocol=7&client=sim-test&"
                                        "version=1&flash=false")
                             .arg(port)
                             .arg(appKey)));
        return connected.wait(ioTimeoutMs);
    }

    bool waitForFrames(int count) {
        while (frames.size() < count) {
            QSignalSpy spy(&socket, &QWebSocket::textMessageReceived);
            if (!spy.wait(ioTimeoutMs))
                return false;
        }
        return true;
    }

    // Waits for a frame with that event at or after index `from`; its index, or -1.
    int waitForEvent(const QString &event, int from = 0) {
        for (int seen = from;; ++seen) {
            if (!waitForFrames(seen + 1))
                return -1;
            if (eventAt(seen) == event)
                return seen;
        }
    }

    bool waitForDisconnected() {
        if (lifecycle.contains(QStringLiteral("disconnected")))
            return true;
        QSignalSpy spy(&socket, &QWebSocket::disconnected);
        return spy.wait(ioTimeoutMs);
    }

    void send(const QString &frame) { socket.sendTextMessage(frame); }

    bool closeFrameReceived() const {
        const int before = lifecycle.indexOf(QStringLiteral("aboutToClose"));
        return before >= 0 && before < lifecycle.indexOf(QStringLiteral("disconnected"));
    }

    QJsonObject frameAt(int index) const { return parseObject(frames.value(index)); }
    QString eventAt(int index) const {
        return frameAt(index).value(QLatin1String("event")).toString();
    }
    QStringList events() const {
        QStringList names;
        for (int i = 0; i < frames.size(); ++i)
            names.append(eventAt(i));
        return names;
    }

    QWebSocket socket;
    QStringList frames;
    QStringList lifecycle;
};

// Waits until the server has received `count` frames in all.
inline bool waitForServerFrames(SimServer &server, int count) {
    while (server.receivedFrames().size() < count) {
        QSignalSpy spy(&server, &SimServer::frameReceived);
        if (!spy.wait(ioTimeoutMs))
            return false;
    }
    return true;
}

inline QString subscribeFrame(const QString &channel) {
    return QStringLiteral(
               "{\"event\":\"pusher:subscribe\",\"data\":{\"auth\":\"\",\"channel\":\"%1\"}}")
        .arg(channel);
}

} // namespace zentrova::sim::test
