#pragma once

namespace zentrova {

// What the panel lets through to its standard error, the journal under systemd: the panel's
// diagnostics categories, which stay off until a technician switches them on with
// QT_LOGGING_RULES, and nothing of Qt's or QML's own. `everything` (a developer's ZENTROVA_LOG=1)
// filters nothing. Messages that pass go to the handler that was installed before.
void installMessageFilter(bool everything);

} // namespace zentrova
