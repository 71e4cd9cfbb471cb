#include "ui/paneltext.h"

#include <QLocale>

#include <cmath>

namespace zentrova::paneltext {

namespace {

const QLocale &ptBR() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

} // namespace

QString clockText(QTime time) {
    return ptBR().toString(time, QStringLiteral("HH:mm:ss"));
}

QString clockHoursMinutes(QTime time) {
    return ptBR().toString(time, QStringLiteral("HH:mm"));
}

QString clockSeconds(QTime time) {
    return ptBR().toString(time, QStringLiteral("ss"));
}

QString dateText(QDate date) {
    return titleCase(ptBR().toString(date, QStringLiteral("dddd, dd 'de' MMMM")));
}

QString titleCase(const QString &text) {
    QString out = text;
    bool wordStart = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isSpace() || c == QLatin1Char('-')) {
            wordStart = true;
            continue;
        }
        if (wordStart && c.isLetter())
            out[i] = c.toUpper();
        wordStart = false;
    }
    return out;
}

QString numberText(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    if (*value == 0)
        return QStringLiteral("0"); // also for -0
    return QString::number(*value, 'f', QLocale::FloatingPointShortest);
}

QString minutesText(std::optional<double> value) {
    const QString number = numberText(value);
    if (!value || !std::isfinite(*value))
        return number;
    return number + QStringLiteral(" min");
}

StatusLook connectionStatusLook(ConnectionStatus::Value status) {
    switch (status) {
    case ConnectionStatus::Online:
        return {QStringLiteral("Online"), StatusTone::Positive};
    case ConnectionStatus::Offline:
        return {QStringLiteral("Offline"), StatusTone::Negative};
    case ConnectionStatus::Connecting:
        break;
    }
    return {QStringLiteral("Reconectando"), StatusTone::Waiting};
}

StatusLook ticketStatusLook(TicketStatus::Value status) {
    switch (status) {
    case TicketStatus::Called:
        return {QStringLiteral("Chamado"), StatusTone::Accent};
    case TicketStatus::Serving:
        return {QStringLiteral("Atendendo"), StatusTone::Positive};
    case TicketStatus::Done:
        return {QStringLiteral("Concluído"), StatusTone::Neutral};
    case TicketStatus::Skipped:
        return {QStringLiteral("Ausente"), StatusTone::Negative};
    case TicketStatus::Unknown:
        break;
    }
    return {};
}

} // namespace zentrova::paneltext
