#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace zentrova::sim {

// Compact JSON text of any value, scalars included.
QString jsonText(const QJsonValue &value);

// One server-to-client text frame: {"event":…,"channel":…,"data":…} in that order, the channel
// left out when empty. Real broadcast servers send data as a text that holds JSON; dataAsText
// false writes the value itself.
QString serverFrame(const QString &event, const QJsonValue &data, const QString &channel = {},
                    bool dataAsText = true);

struct ClientMessage {
    QString event;
    QString channel; // the frame's own channel member, empty when absent
    QJsonValue data; // a data text holding JSON is read as that JSON
};

// Reads a client frame; nullopt when it is no JSON object with a text event.
std::optional<ClientMessage> parseClientFrame(const QString &frame);

// Whether a close code may travel in a close frame (1004 to 1006 and 1015 are reserved for the
// endpoints themselves).
bool isSendableCloseCode(int code);

} // namespace zentrova::sim
