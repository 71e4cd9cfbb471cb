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

} // namespace zentrova::loadretry
