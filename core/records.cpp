/*
 * Turns JSON from the panel service into plain records, checking the type of what it reads. The
 * decoders pick members by name, and one that is missing or of the wrong type becomes an empty or
 * default value instead of failing the whole record. Display text runs through boundedText(),
 * which strips control and direction characters and limits the length. A nullopt from a decoder
 * means the record itself was absent or no object, which callers can tell apart from a record with
 * empty fields.
 */
#include "core/records.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zentrova::records {

// An id may come as text or as a number: "12" and 12 both give "12", and 12.5 gives "12.5".
// 9007199254740993, held as an integer, keeps its last digit: both sides of the comparison with
// `v` round to the same double, and the digits come from the integer.
std::optional<QString> unitIdText(const QJsonValue &id) {
    if (id.isString()) {
        const QString s = id.toString();
        return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
    }
    if (id.isDouble()) {
        const double v = id.toDouble();
        // 0 counts as no id, like an empty string.
        if (v == 0 || !std::isfinite(v))
            return std::nullopt;
        // Integral ids as their decimal digits, never in exponent form ("1e+16" would name
        // another channel). Within 64 bits the parsed integer is exact, also above 2^53.
        if (v == std::trunc(v)) {
            // Held as an integer, or a double that fits one: its digits, exactly.
            if (const qint64 i = id.toInteger(0); i != 0 && double(i) == v)
                return QString::number(i);
            // Reached by whole values past 64 bits: 1e20 gives 100000000000000000000.
            return QString::number(v, 'f', 0);
        }
        // Anything else in the shortest exact form.
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    return std::nullopt;
}

// An absent member gives nullopt, as does a number sent as text, such as "5".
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
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
        return true;
    // Spares ordinary Latin text the longer test below, whose lowest character is U+061C.
    if (c < 0x061C)
        return false;
    return c == 0x061C || (c >= 0x200B && c <= 0x200F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || c == 0x2060 || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

// Keeps at most maxTextLength code points, counted after removal, so removed characters use up no
// room. The first pass only looks for a reason to rebuild; the second starts over from the
// beginning.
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
            // The index moves past the low half and the pair counts once, so the cut never falls
            // inside it.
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

std::optional<double> plausibleCount(const QJsonObject &record, const QString &member) {
    const std::optional<double> n = number(record, member);
    // NaN would pass both range comparisons, so it needs the finite test.
    if (!n || !std::isfinite(*n) || *n < 0 || *n > maxPlausibleCount)
        return std::nullopt;
    return n;
}

// Strictly greater: with a unit minimum of 5, weight 5 is not priority and 6 is. A missing weight
// on either side gives false.
bool isPriority(const QJsonValue &ticketWeight, const QJsonValue &unitMinWeight) {
    return ticketWeight.isDouble() && unitMinWeight.isDouble() &&
           ticketWeight.toDouble() > unitMinWeight.toDouble();
}

bool isPriority(std::optional<double> ticketWeight, std::optional<double> unitMinWeight) {
    return ticketWeight && unitMinWeight && *ticketWeight > *unitMinWeight;
}

TicketStatus::Value ticketStatus(const QJsonValue &status) {
    // Anything but a string reads as empty text and ends as Unknown; the match is case-sensitive.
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

// `priority` is not set here, since it depends on the unit; RecentCalls derives it from the weight
// kept.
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

QList<Ticket> decodeTicketList(const QJsonObject &body) {
    QList<Ticket> out;
    const QJsonValue tickets = body.value(QStringLiteral("tickets"));
    if (!tickets.isArray())
        return out;
    const QJsonArray array = tickets.toArray();
    out.reserve(array.size());
    for (const QJsonValue &entry : array) {
        // Other entries are skipped, so the list can be shorter than the array; the order is kept.
        if (entry.isObject())
            out.append(decodeTicket(entry.toObject()));
    }
    return out;
}

std::optional<Ticket> decodeEventTicket(const QJsonValue &data) {
    if (!data.isObject())
        return std::nullopt;
    const QJsonValue ticket = data.toObject().value(QStringLiteral("ticket"));
    if (!ticket.isObject())
        return std::nullopt;
    return decodeTicket(ticket.toObject());
}

// A unit with no usable id is still returned, with `id` empty.
std::optional<Unit> decodeUnit(const QJsonValue &unit) {
    if (!unit.isObject())
        return std::nullopt;
    const QJsonObject record = unit.toObject();
    Unit out;
    out.id = unitIdText(record.value(QStringLiteral("id")));
    out.name = boundedText(text(record, QStringLiteral("name")));
    out.minPriorityWeight = number(record, QStringLiteral("min_priority_weight"));
    return out;
}

std::optional<Workspace> decodeWorkspace(const QJsonValue &workspace) {
    if (!workspace.isObject())
        return std::nullopt;
    Workspace out;
    out.name = boundedText(text(workspace.toObject(), QStringLiteral("name")));
    return out;
}

Panel decodePanel(const QJsonObject &body) {
    Panel out;
    out.unit = decodeUnit(body.value(QStringLiteral("unit")));
    out.workspace = decodeWorkspace(body.value(QStringLiteral("workspace")));
    return out;
}

Stats decodeStats(const QJsonObject &stats) {
    Stats out;
    // A count out of range is dropped, not clamped, and does not affect the other.
    out.waitingCount = plausibleCount(stats, QStringLiteral("waiting_count"));
    out.avgWaitMinutes = plausibleCount(stats, QStringLiteral("avg_wait_minutes"));
    return out;
}

} // namespace zentrova::records
