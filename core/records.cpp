#include "core/records.h"

#include <QLocale>

#include <cmath>

namespace zentrova::records {

std::optional<QString> unitIdText(const QJsonValue &id) {
    if (id.isString()) {
        const QString s = id.toString();
        return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
    }
    if (id.isDouble()) {
        const double v = id.toDouble();
        if (v == 0 || !std::isfinite(v))
            return std::nullopt;
        // Integral ids as plain digits; anything else in the shortest exact form.
        if (v == std::trunc(v) && std::fabs(v) < 9.007199254740992e15)
            return QString::number(qint64(v));
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    return std::nullopt;
}

std::optional<double> number(const QJsonObject &record, const QString &member) {
    const QJsonValue v = record.value(member);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

QString text(const QJsonObject &record, const QString &member) {
    const QJsonValue v = record.value(member);
    return v.isString() ? v.toString() : QString();
}

bool isPriority(const QJsonValue &ticketWeight, const QJsonValue &unitMinWeight) {
    return ticketWeight.isDouble() && unitMinWeight.isDouble() &&
           ticketWeight.toDouble() > unitMinWeight.toDouble();
}

QJsonObject withStatus(QJsonObject ticket, const QJsonValue &status) {
    ticket.insert(QStringLiteral("status"), status);
    return ticket;
}

} // namespace zentrova::records
