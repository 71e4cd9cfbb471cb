/*
 * Writes and reads the JSON text frames exchanged over the WebSocket. serverFrame() assembles
 * outgoing frames from pieces made by jsonText(), by default with the data encoded twice, and
 * parseClientFrame() undoes that second encoding on the way in. The functions hold no state, so
 * they can be called in any order.
 */
#include "tools/sim/pusherframes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zentrova::sim {

QString jsonText(const QJsonValue &value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A document holds only objects and arrays: wrap the scalar and cut the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For example 7 becomes [7] and then 7 again, and a text keeps its quotes and escapes.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString serverFrame(const QString &event, const QJsonValue &data, const QString &channel,
                    bool dataAsText) {
    // Put together by hand because QJsonObject sorts its keys and would write channel and data
    // before event.
    QString frame = QStringLiteral("{\"event\":") + jsonText(event);
    if (!channel.isEmpty())
        frame += QStringLiteral(",\"channel\":") + jsonText(channel);
    frame += QStringLiteral(",\"data\":");
    // Encoding twice turns {"a":1} into the JSON string "{\"a\":1}", which the client has to parse
    // a second time.
    frame += dataAsText ? jsonText(jsonText(data)) : jsonText(data);
    frame += QLatin1Char('}');
    return frame;
}

std::optional<ClientMessage> parseClientFrame(const QString &frame) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    if (!object.value(QLatin1String("event")).isString())
        return std::nullopt;
    ClientMessage message;
    message.event = object.value(QLatin1String("event")).toString();
    message.channel = object.value(QLatin1String("channel")).toString();
    message.data = object.value(QLatin1String("data"));
    if (message.data.isString()) {
        // A text that holds no object or array, such as "hello" or "5", stays a text.
        const QJsonDocument inner = QJsonDocument::fromJson(message.data.toString().toUtf8());
        if (inner.isObject())
            message.data = inner.object();
        else if (inner.isArray())
            message.data = inner.array();
    }
    return message;
}

// Codes from 3000 to 4999 belong to libraries and applications, so 4001 passes; 1015 is ruled out
// by the upper bound of 1014.
bool isSendableCloseCode(int code) {
    if (code >= 3000 && code <= 4999)
        return true;
    return code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006;
}

} // namespace zentrova::sim
