/*
 * Builds the connection's URL and outgoing frames, decodes incoming ones, and turns close codes
 * and handshake values into decisions, keeping no state between calls. Faulty input is answered
 * with an empty optional, an error text or a cautious value, and the caller decides what follows.
 */
#include "feed/pusherprotocol.h"

#include "common/jsontext.h"
#include "feed/broadcastsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>
#include <climits>
#include <cmath>

namespace zentrova::pusher {

namespace {

// The compact JSON text of any value, scalars included (QJsonDocument only writes containers).
QString jsonText(const QJsonValue &value) {
    // The value is wrapped in a one-element array and the brackets are cut off again: the text
    // ping becomes ["ping"] and then "ping", quoted and escaped.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QUrl connectionUrl(const BroadcastSettings &settings) {
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(settings.wsHost);
    url.setPort(settings.wssPort);
    url.setPath(QStringLiteral("/app/") + settings.key);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QString::number(protocolVersion));
    query.addQueryItem(QStringLiteral("client"), settings.clientName);
    query.addQueryItem(QStringLiteral("version"), settings.clientVersion);
    query.addQueryItem(QStringLiteral("flash"), QStringLiteral("false"));
    url.setQuery(query);
    return url;
}

QString encodeMessage(const QString &event, const QJsonValue &data,
                      const std::optional<QString> &channel) {
    // Written by hand: QJsonObject would sort the members, and their order is part of the wire
    // format.
    QString text = QStringLiteral("{\"event\":") + jsonText(event);
    // Null differs from Undefined here: null is written as "data":null, Undefined leaves the
    // member out.
    if (!data.isUndefined())
        text += QStringLiteral(",\"data\":") + jsonText(data);
    if (channel)
        text += QStringLiteral(",\"channel\":") + jsonText(*channel);
    text += QLatin1Char('}');
    return text;
}

DecodeResult decodeFrame(const QString &frame) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt, error.errorString()};
    if (!document.isObject())
        return {std::nullopt, QStringLiteral("frame is no JSON object")};
    const QJsonObject object = document.object();
    const QJsonValue event = object.value(QLatin1String("event"));
    if (!event.isString())
        return {std::nullopt, QStringLiteral("frame has no event name")};

    Message message;
    message.event = event.toString();
    const QJsonValue channel = object.value(QLatin1String("channel"));
    // A channel of another type counts as absent, and CallFeed then passes the message over.
    if (channel.isString())
        message.channel = channel.toString();
    const QJsonValue userId = object.value(QLatin1String("user_id"));
    if (userId.isString())
        message.userId = userId.toString();
    message.data = object.value(QLatin1String("data"));
    if (message.data.isString()) {
        if (auto parsed = parseJsonText(message.data.toString().toUtf8()))
            message.data = *parsed;
    }
    return {std::move(message), {}};
}

Reaction reactionForCode(std::optional<int> code) {
    if (!code)
        return Reaction::Refused;
    const int c = *code;
    // Below 4000 only 1002 to 1004 back off; others, such as 1000, 1001 or 1006, give None.
    if (!isPusherCode(c))
        return (c >= closecodes::protocolError && c <= 1004) ? Reaction::Backoff : Reaction::None;
    if (c == closecodes::firstPusher)
        return Reaction::TlsOnly;
    // The tests run upwards and each relies on the ones before it, so their order matters: 4001 to
    // 4099 end here, 4100 to 4199 back off, 4200 to 4299 retry, and 4300 and up are refused.
    if (c < 4100)
        return Reaction::Refused;
    if (c < 4200)
        return Reaction::Backoff;
    if (c < 4300)
        return Reaction::Retry;
    return Reaction::Refused;
}

std::optional<qint64> activityTimeoutMs(const QJsonValue &value) {
    constexpr qint64 floorMs = 1000;
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Even a text such as "30" is not converted; it gives the floor of 1000 ms.
    if (!value.isDouble())
        return floorMs;
    const double seconds = value.toDouble();
    if (seconds == 0)
        return std::nullopt;
    if (!std::isfinite(seconds) || seconds < 0)
        return floorMs;
    // Far beyond any setting; only the smallest value counts anyway.
    if (seconds >= 1e9)
        return qint64(1e12);
    // 30 gives 30000 ms, while 0.5 gives 500 and is raised to 1000. The bound above keeps the
    // product well within qint64.
    return std::max(floorMs, qint64(seconds * 1000));
}

std::optional<int> errorCode(const QJsonValue &data) {
    // Data that is no object turns into an empty one here, so the code is Undefined and the result
    // is none.
    const QJsonValue code = data.toObject().value(QLatin1String("code"));
    if (!code.isDouble())
        return std::nullopt;
    const double value = code.toDouble();
    // A fraction such as 4001.5 is no code and is not rounded to one.
    if (!std::isfinite(value) || std::trunc(value) != value)
        return std::nullopt;
    // Clamped because converting a double beyond int's range is undefined behaviour; a huge code
    // becomes INT_MAX and still counts as one of the protocol's own.
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

QString reactionName(Reaction reaction) {
    switch (reaction) {
    case Reaction::None:
        return QStringLiteral("none");
    case Reaction::Backoff:
        return QStringLiteral("backoff");
    case Reaction::Retry:
        return QStringLiteral("retry");
    case Reaction::TlsOnly:
        return QStringLiteral("tls_only");
    case Reaction::Refused:
        return QStringLiteral("refused");
    }
    // Only a value outside the enumeration gets here, and its name is a null string.
    return {};
}

} // namespace zentrova::pusher
