#include "core/servicefailure.h"

namespace zentrova {

QString describe(const ServiceFailure &failure) {
    QString text;
    switch (failure.kind) {
    case ServiceFailure::Kind::Status:
        return QStringLiteral("HTTP %1").arg(failure.status);
    case ServiceFailure::Kind::Exchange:
        text = QStringLiteral("no answer");
        break;
    case ServiceFailure::Kind::Other:
        text = QStringLiteral("not sent");
        break;
    }
    if (!failure.detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(failure.detail);
    return text;
}

} // namespace zentrova
