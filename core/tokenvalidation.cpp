#include "core/tokenvalidation.h"

#include "common/logging.h"
#include "common/scheduler.h"
#include "core/devicetokenstore.h"
#include "core/panelserviceclient.h"
#include "core/servicefailure.h"

namespace zentrova {

QString TokenValidation::validationMessage(const ServiceFailure &failure) {
    switch (failure.kind) {
    case ServiceFailure::Kind::Status:
        return failure.status == 404 ? notFoundMessage : failedMessage;
    case ServiceFailure::Kind::Exchange:
        return failedMessage;
    case ServiceFailure::Kind::Other:
        break;
    }
    return unreachableMessage;
}

TokenValidation::TokenValidation(Scheduler &scheduler, DeviceTokenStore &tokens,
                                 PanelServiceClient &service, Success onSuccess, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_tokens(tokens)
    , m_service(service)
    , m_onSuccess(std::move(onSuccess)) {}

void TokenValidation::setValue(const QString &value) {
    m_scheduler.dispatch([this, value] {
        applyValue(value);
        applyError(QString());
    });
}

void TokenValidation::setError(const QString &error) {
    m_scheduler.dispatch([this, error] { applyError(error); });
}

void TokenValidation::validate() {
    m_scheduler.dispatch([this] { runValidation(); });
}

void TokenValidation::release() {
    m_scheduler.dispatch([this] {
        m_released = true;
        if (!m_loading)
            deleteWhenReleased();
    });
}

void TokenValidation::applyValue(const QString &value) {
    if (value == m_value)
        return;
    const bool couldSubmit = canSubmit();
    m_value = value;
    emit valueChanged();
    if (couldSubmit != canSubmit())
        emit canSubmitChanged();
}

void TokenValidation::applyError(const QString &error) {
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void TokenValidation::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    const bool couldSubmit = canSubmit();
    m_loading = loading;
    emit loadingChanged();
    if (couldSubmit != canSubmit())
        emit canSubmitChanged();
}

void TokenValidation::runValidation() {
    // The screen disables submitting while busy; a stray call changes nothing.
    if (m_loading)
        return;
    const QString candidate = m_value.trimmed();
    if (candidate.isEmpty())
        return;

    setLoading(true);
    applyError(QString());
    m_service.fetchPanel(
        candidate, m_lifetime.guard([this, candidate](const ServiceResult &result) {
            m_scheduler.dispatch([this, candidate, result] { finish(candidate, result.failure); });
        }));
}

void TokenValidation::finish(const QString &candidate,
                             const std::optional<ServiceFailure> &failure) {
    // Idle again however the outcome is handled, even if the success callback throws.
    struct EndOfCheck {
        TokenValidation *self;
        ~EndOfCheck() {
            self->setLoading(false);
            if (self->m_released)
                self->deleteWhenReleased();
        }
    } endOfCheck{this};

    if (failure) {
        qCInfo(lcRest).noquote() << "token check failed:" << describe(*failure);
        applyError(validationMessage(*failure));
        return;
    }
    // Accepted: only now does the candidate replace the stored token. Storage that refuses it
    // is reported like any failure that is not the service's.
    if (!m_tokens.write(candidate)) {
        qCInfo(lcRest) << "token accepted by the service but not stored: storage refused it";
        applyError(validationMessage(ServiceFailure{ServiceFailure::Kind::Other, 0}));
        return;
    }
    qCInfo(lcRest) << "token accepted by the service and stored";
    // The text as it stood when the check began, whatever has been typed since.
    if (m_onSuccess)
        m_onSuccess(candidate);
}

void TokenValidation::deleteWhenReleased() {
    if (m_deletePosted)
        return;
    m_deletePosted = true;
    // Deferred: the caller may be running inside one of this object's own methods.
    m_scheduler.post(m_lifetime.guard([this] { delete this; }));
}

} // namespace zentrova
