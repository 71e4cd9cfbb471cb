#pragma once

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

// Priority exactly when both weights are numbers and the ticket's is strictly greater.
bool isPriority(const QJsonValue &ticketWeight, const QJsonValue &unitMinWeight);

// A copy of the ticket with `status` replaced.
QJsonObject withStatus(QJsonObject ticket, const QJsonValue &status);

} // namespace zentrova::records
