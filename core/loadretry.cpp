#include "core/loadretry.h"

namespace zentrova::loadretry {

Verdict verdictFor(const ServiceFailure &failure) {
    if (failure.kind == ServiceFailure::Kind::Status && failure.status == 404)
        return Verdict::TokenRejected;
    return Verdict::Transient;
}

std::optional<Verdict> verdictForBody(const QJsonValue &body) {
    if (body.isObject())
        return std::nullopt;
    if (body.isNull())
        return Verdict::TokenRejected;
    return Verdict::Transient;
}

qint64 delayMs(int failures) {
    if (failures <= 1)
        return 2000;
    if (failures >= 5)
        return 30000;
    return qint64(2000) << (failures - 1);
}

} // namespace zentrova::loadretry
