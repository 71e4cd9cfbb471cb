#include "core/loadretry.h"

namespace zentrova::loadretry {

Verdict verdictFor(const ServiceFailure &failure, Step step) {
    if (step == Step::Panel && failure.kind == ServiceFailure::Kind::Status &&
        failure.status == 404)
        return Verdict::TokenRejected;
    return Verdict::Transient;
}

int refusalStatus(const ServiceFailure &failure, Step step) {
    if (step != Step::Panel || failure.kind != ServiceFailure::Kind::Status)
        return 0;
    switch (failure.status) {
    case 401:
    case 403:
    case 410:
        return failure.status;
    default:
        return 0;
    }
}

std::optional<Verdict> verdictForBody(const QJsonValue &body, Step step) {
    if (body.isObject())
        return std::nullopt;
    if (step == Step::Panel && body.isNull())
        return Verdict::TokenRejected;
    return Verdict::Transient;
}

} // namespace zentrova::loadretry
