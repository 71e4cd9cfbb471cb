#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

namespace zentrova {

// The one JSON value a text holds: an object or an array, and also a bare string, number, true,
// false or null, which QJsonDocument alone does not read. Nothing when the text holds no JSON,
// or more than one value. Both the service's bodies and the broadcast frames' data texts are
// read with it, so that both take the same texts.
std::optional<QJsonValue> parseJsonText(const QByteArray &utf8);

} // namespace zentrova
