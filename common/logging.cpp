#include "common/logging.h"

#include <cstring>

namespace zentrova {

namespace {
constexpr char prefix[] = "zentrova.";
}

// QtFatalMsg as the least level: no level is on until a rule switches the category on (with
// QtCriticalMsg the critical level would stay on).
Q_LOGGING_CATEGORY(lcRest, "zentrova.rest", QtFatalMsg)
Q_LOGGING_CATEGORY(lcFeed, "zentrova.feed", QtFatalMsg)
Q_LOGGING_CATEGORY(lcLive, "zentrova.live", QtFatalMsg)
Q_LOGGING_CATEGORY(lcAudio, "zentrova.audio", QtFatalMsg)
Q_LOGGING_CATEGORY(lcSpeech, "zentrova.speech", QtFatalMsg)
Q_LOGGING_CATEGORY(lcHost, "zentrova.host", QtFatalMsg)

bool isDiagnosticsCategory(const char *categoryName) {
    return categoryName && std::strncmp(categoryName, prefix, sizeof(prefix) - 1) == 0;
}

QString durationText(qint64 ms) {
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms % 60000 == 0)
        return QStringLiteral("%1 min").arg(ms / 60000);
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
}

QString countText(qint64 count, const char *noun) {
    return QStringLiteral("%1 %2%3").arg(count).arg(QString::fromLatin1(noun),
                                                    count == 1 ? QString() : QStringLiteral("s"));
}

QString clipped(const QString &text, int maxLength) {
    QString line = text.simplified();
    if (line.size() > maxLength)
        line = line.left(maxLength) + QStringLiteral("…");
    return line;
}

} // namespace zentrova
