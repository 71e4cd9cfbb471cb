#pragma once

#include "core/stats.h"
#include "core/ticket.h"
#include "core/unit.h"
#include "core/workspace.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Rules over the records of the panel service, and their decoding into the value types the panel
// holds. Records are read defensively, so a wrong type reads as absent and never throws; the
// service's member names appear here and nowhere else in the panel's state.
namespace zentrova::records {

// Text form of a unit id for the channel name: an integral number as its decimal digits
// (exactly as sent within 64 bits, never in exponent form), a string unchanged. Absent, null, zero,
// the empty string or any other type: no id.
std::optional<QString> unitIdText(const QJsonValue &id);

// A number member, or nothing when it is missing, null or not a number.
std::optional<double> number(const QJsonObject &record, const QString &member);
// A string member, or the empty string when it is missing or not a string.
QString text(const QJsonObject &record, const QString &member);

// Longest text the panel takes in for a ticket's label, service and window and for a unit's or
// workspace's name, in characters (code points). Longer texts are cut when they are decoded, so
// that neither the layout nor the speech engine is held up by an endless text.
inline constexpr qsizetype maxTextLength = 200;

// Whether a character is removed from every text the panel shows or speaks: the C0 and C1
// controls and DEL; the bidirectional marks, embeddings, overrides and isolates (U+061C,
// U+200E..U+200F, U+202A..U+202E, U+2066..U+2069), which could reorder or hide what the rest of
// the screen shows; the invisible ones that make equal-looking texts differ or break lines
// (U+200B..U+200D, U+2060, U+FEFF) and the line and paragraph separators (U+2028, U+2029); and
// the interlinear annotation marks (U+FFF9..U+FFFB).
bool isRemovedCharacter(char32_t c);

// The text without removed characters, then cut to maxTextLength code points; a surrogate pair
// is never split. Removal comes first, so that a cut text still holds maxTextLength characters.
QString boundedText(const QString &text);

// Largest count or estimate (waiting tickets, minutes of wait) the panel shows.
inline constexpr double maxPlausibleCount = 1000000;
// A count member as shown: nothing when it is missing, not a number, negative, not finite or
// above maxPlausibleCount.
std::optional<double> plausibleCount(const QJsonObject &record, const QString &member);

// Priority exactly when both weights are numbers and the ticket's is strictly greater.
bool isPriority(const QJsonValue &ticketWeight, const QJsonValue &unitMinWeight);
bool isPriority(std::optional<double> ticketWeight, std::optional<double> unitMinWeight);

// The status a ticket's `status` member names; anything else is Unknown.
TicketStatus::Value ticketStatus(const QJsonValue &status);
// The ticket record as the panel holds it: `label`, `service` and `window` bounded where they
// are strings, `status` and `priority_weight` read defensively. Not yet priority for any unit.
// The same form on every way in (ticket list and call events), so that a status update's label
// finds the row that it names.
Ticket decodeTicket(const QJsonObject &ticket);
// The `tickets` array of a ticket-list body, in its order; entries that are not objects are
// dropped, and a body without the array is an empty list.
QList<Ticket> decodeTicketList(const QJsonObject &body);
// The `ticket` object of a call event's data; anything else (no object, data that is no object)
// is no ticket.
std::optional<Ticket> decodeEventTicket(const QJsonValue &data);

// A unit record: `id` as the text of its channel name (see unitIdText), `name` bounded,
// `min_priority_weight` when it is a number. Anything that is not an object is no unit.
std::optional<Unit> decodeUnit(const QJsonValue &unit);
// A workspace record with its `name` bounded; anything that is not an object is none.
std::optional<Workspace> decodeWorkspace(const QJsonValue &workspace);

// The unit and workspace of a panel body.
struct Panel {
    std::optional<Unit> unit;
    std::optional<Workspace> workspace;
};
Panel decodePanel(const QJsonObject &body);

// The statistics' `waiting_count` and `avg_wait_minutes`, as plausible counts.
Stats decodeStats(const QJsonObject &stats);

} // namespace zentrova::records
