#include "common/jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zentrova {

std::optional<QJsonValue> parseJsonText(const QByteArray &utf8) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
    }
    // QJsonDocument only takes objects and arrays at the top: wrap a scalar in one. Exactly one
    // element means the text was exactly one JSON value; several, or none, yield another size.
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(QByteArrayLiteral("[") + utf8 + QByteArrayLiteral("]"), &error);
    if (error.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1)
        return wrapped.array().first();
    return std::nullopt;
}

} // namespace zentrova
