#pragma once

#include "core/statusstore.h"
#include "core/ticket.h"
#include "ui/statuslook.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

// Text rules of the panel screen, kept apart from QML so they can be tested as plain functions.
namespace zentrova::paneltext {

// "09:05:03": 24-hour clock, two digits each, as pt-BR writes it.
QString clockText(QTime time);
// The "09:05" and "03" halves the header draws in two colours.
QString clockHoursMinutes(QTime time);
QString clockSeconds(QTime time);

// pt-BR long weekday, two-digit day and month name with every word capitalised, a hyphen also
// starting a word: "Quinta-Feira, 05 De Março".
QString dateText(QDate date);
// Capitalises the first letter of every word; words begin after white space or a hyphen.
QString titleCase(const QString &text);

// Plain decimal digits, a point before any fraction, no grouping, shortest form that reads back
// as the same number; "—" when absent or not finite; zero is "0".
QString numberText(std::optional<double> value);
// numberText followed by " min", or "—" alone when absent.
QString minutesText(std::optional<double> value);

// The status table: what each status reads as and the tone it is drawn in.
// The header's connection status; connecting reads "Reconectando" since that is the state the
// panel starts in.
StatusLook connectionStatusLook(ConnectionStatus::Value status);
// A recent call's status pill; no text (and so no pill) for a status the panel does not know.
StatusLook ticketStatusLook(TicketStatus::Value status);

} // namespace zentrova::paneltext
