#include "host/messagefilter.h"

#include "common/logging.h"

#include <QtGlobal>

namespace zentrova {

namespace {

QtMessageHandler passOn = nullptr;

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (passOn && isDiagnosticsCategory(context.category))
        passOn(type, context, message);
}

} // namespace

void installMessageFilter(bool everything) {
    if (everything)
        return;
    const QtMessageHandler previous = qInstallMessageHandler(filter);
    // Installed again: keep passing on to the handler from before the first time.
    if (previous != filter)
        passOn = previous;
}

} // namespace zentrova
