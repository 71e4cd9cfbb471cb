#include "core/records.h"

#include <QLocale>

#include <algorithm>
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

bool isRemovedCharacter(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString boundedText(const QString &text) {
    // Fast path: most texts are short and clean, and are returned shared, not copied.
    qsizetype codePoints = 0;
    bool clean = true;
    for (qsizetype i = 0; i < text.size() && clean; ++i) {
        const QChar c = text.at(i);
        if (isRemovedCharacter(c.unicode()))
            clean = false;
        else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        if (++codePoints > maxTextLength)
            clean = false;
    }
    if (clean)
        return text;

    QString out;
    out.reserve(std::min<qsizetype>(text.size(), 2 * maxTextLength));
    codePoints = 0;
    for (qsizetype i = 0; i < text.size() && codePoints < maxTextLength; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Outside the removed ranges by construction: append the pair whole.
            out.append(c);
            out.append(text.at(++i));
        } else if (isRemovedCharacter(c.unicode())) {
            continue;
        } else {
            out.append(c); // a lone surrogate counts as one character, as received
        }
        ++codePoints;
    }
    return out;
}

namespace {

void boundMember(QJsonObject &record, const QString &member) {
    const auto it = record.find(member);
    if (it == record.end() || !it->isString())
        return;
    const QString original = it->toString();
    const QString bounded = boundedText(original);
    if (bounded.size() != original.size())
        *it = bounded;
}

} // namespace

QJsonObject boundedTicket(QJsonObject ticket) {
    boundMember(ticket, QStringLiteral("label"));
    boundMember(ticket, QStringLiteral("service"));
    boundMember(ticket, QStringLiteral("window"));
    return ticket;
}

QJsonObject boundedNamedRecord(QJsonObject record) {
    boundMember(record, QStringLiteral("name"));
    return record;
}

std::optional<double> plausibleCount(const QJsonObject &record, const QString &member) {
    const std::optional<double> n = number(record, member);
    if (!n || !std::isfinite(*n) || *n < 0 || *n > maxPlausibleCount)
        return std::nullopt;
    return n;
}

bool isPriority(const QJsonValue &ticketWeight, const QJsonValue &unitMinWeight) {
    return ticketWeight.isDouble() && unitMinWeight.isDouble() &&
           ticketWeight.toDouble() > unitMinWeight.toDouble();
}

bool isPriority(std::optional<double> ticketWeight, std::optional<double> unitMinWeight) {
    return ticketWeight && unitMinWeight && *ticketWeight > *unitMinWeight;
}

TicketStatus::Value ticketStatus(const QJsonValue &status) {
    const QString s = status.toString();
    if (s == QLatin1String("called"))
        return TicketStatus::Called;
    if (s == QLatin1String("serving"))
        return TicketStatus::Serving;
    if (s == QLatin1String("done"))
        return TicketStatus::Done;
    if (s == QLatin1String("skipped"))
        return TicketStatus::Skipped;
    return TicketStatus::Unknown;
}

Ticket decodeTicket(const QJsonObject &ticket) {
    Ticket out;
    const QJsonValue label = ticket.value(QStringLiteral("label"));
    if (label.isString())
        out.label = boundedText(label.toString());
    out.service = boundedText(text(ticket, QStringLiteral("service")));
    out.window = boundedText(text(ticket, QStringLiteral("window")));
    out.status = ticketStatus(ticket.value(QStringLiteral("status")));
    out.priorityWeight = number(ticket, QStringLiteral("priority_weight"));
    return out;
}

std::optional<double> minPriorityWeight(const QJsonObject &unit) {
    return number(unit, QStringLiteral("min_priority_weight"));
}

QString name(const QJsonObject &record) {
    return text(record, QStringLiteral("name"));
}

std::optional<QString> unitId(const QJsonObject &unit) {
    return unitIdText(unit.value(QStringLiteral("id")));
}

std::optional<double> waitingCount(const QJsonObject &stats) {
    return plausibleCount(stats, QStringLiteral("waiting_count"));
}

std::optional<double> avgWaitMinutes(const QJsonObject &stats) {
    return plausibleCount(stats, QStringLiteral("avg_wait_minutes"));
}

QJsonObject withStatus(QJsonObject ticket, const QJsonValue &status) {
    ticket.insert(QStringLiteral("status"), status);
    return ticket;
}

} // namespace zentrova::records
