#pragma once

#include "core/ticket.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Rules over the records of the panel service. Records are held as received (QJsonObject);
// these read them defensively, so a wrong type reads as absent and never throws.
namespace zentrova::records {

// Text form of a unit id for the channel name: an integral number as its decimal digits, a
// string unchanged. Absent, null, zero, the empty string or any other type: no id.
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
// controls and DEL, the bidirectional embeddings and overrides (U+202A..U+202E) and isolates
// (U+2066..U+2069), which could reorder or hide what the rest of the screen shows.
bool isRemovedCharacter(char32_t c);

// The text without removed characters, then cut to maxTextLength code points; a surrogate pair
// is never split. Removal comes first, so that a cut text still holds maxTextLength characters.
QString boundedText(const QString &text);

// The ticket with its `label`, `service` and `window` bounded where they are strings; every
// other member as received. The same form on every way in (ticket list and call events), so
// that a status update's label finds the row that it names.
QJsonObject boundedTicket(QJsonObject ticket);
// A unit or workspace record with its `name` bounded where it is a string.
QJsonObject boundedNamedRecord(QJsonObject record);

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
Ticket decodeTicket(const QJsonObject &ticket);

// The unit's `min_priority_weight`, when it is a number.
std::optional<double> minPriorityWeight(const QJsonObject &unit);
// The unit's or workspace's `name`, or empty.
QString name(const QJsonObject &record);
// The unit's `id` as the text of its channel name (see unitIdText).
std::optional<QString> unitId(const QJsonObject &unit);
// The statistics' `waiting_count` and `avg_wait_minutes`, as plausible counts.
std::optional<double> waitingCount(const QJsonObject &stats);
std::optional<double> avgWaitMinutes(const QJsonObject &stats);

// A copy of the ticket with `status` replaced.
QJsonObject withStatus(QJsonObject ticket, const QJsonValue &status);

} // namespace zentrova::records
