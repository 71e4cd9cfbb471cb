#pragma once

#include <QLoggingCategory>
#include <QString>

// Diagnostics for a technician, one category per subsystem. Every level of every category is
// off unless switched on, e.g. QT_LOGGING_RULES="zentrova.*=true" (or "zentrova.feed.info=true"),
// so a panel logs nothing by default. Lines stay short and never hold the device token, nor a
// URL or path that carries it: REST requests are named by their kind ("panel record").
namespace zentrova {

Q_DECLARE_LOGGING_CATEGORY(lcRest)   // zentrova.rest: pairing, loads and their retries
Q_DECLARE_LOGGING_CATEGORY(lcFeed)   // zentrova.feed: the broadcast connection
Q_DECLARE_LOGGING_CATEGORY(lcLive)   // zentrova.live: the unit, its channel and its calls
Q_DECLARE_LOGGING_CATEGORY(lcAudio)  // zentrova.audio: the audio output and its device
Q_DECLARE_LOGGING_CATEGORY(lcSpeech) // zentrova.speech: the speech engine and its queue
Q_DECLARE_LOGGING_CATEGORY(lcHost)   // zentrova.host: service manager, watchdog, scene graph

// Whether a message's category is one of the above.
bool isDiagnosticsCategory(const char *categoryName);

// A wait as a technician reads it: "300 ms", "2 s", "1.5 s", "5 min".
QString durationText(qint64 ms);

// "1 ticket", "3 tickets": a count and its noun, made plural by an "s".
QString countText(qint64 count, const char *noun);

// A text from outside (a close reason, an error string) cut to a length fit for one line.
QString clipped(const QString &text, int maxLength = 120);

} // namespace zentrova
