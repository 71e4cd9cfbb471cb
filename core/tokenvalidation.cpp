#include "core/tokenvalidation.h"

#include "common/scheduler.h"
#include "core/devicetokenstore.h"
#include "core/panelserviceclient.h"
#include "core/servicefailure.h"

#include <QPointer>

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

TokenValidation::~TokenValidation() {
    // Discarded mid-check (the whole UI restarted): the check will never end, so the unchecked
    // candidate must not stay stored in place of the token that was there before.
    if (m_loading)
        restorePrevious();
}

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

    const DeviceTokenStore::ReadResult stored = m_tokens.read();
    if (!stored.ok) {
        // Without knowing what is stored we could not put it back after a failed check, so
        // nothing is written and the storage failure is reported.
        applyError(unreachableMessage);
        return;
    }
    m_previous = stored.token;
    setLoading(true);
    applyError(QString());

    if (!m_tokens.write(candidate)) {
        finish(candidate, ServiceFailure{ServiceFailure::Kind::Other, 0});
        return;
    }
    m_service.fetchPanel(m_lifetime.guard([this, candidate](const ServiceResult &result) {
        m_scheduler.dispatch([this, candidate, result] { finish(candidate, result.failure); });
    }));
}

void TokenValidation::restorePrevious() {
    if (m_previous)
        m_tokens.write(*m_previous);
    else
        m_tokens.remove();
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
        restorePrevious();
        applyError(validationMessage(*failure));
        return;
    }
    // The text as it stood when the check began, whatever has been typed since.
    if (m_onSuccess)
        m_onSuccess(candidate);
}

void TokenValidation::deleteWhenReleased() {
    if (m_deletePosted)
        return;
    m_deletePosted = true;
    // Deferred: the caller may be running inside one of this object's own methods.
    m_scheduler.post([self = QPointer<TokenValidation>(this)] { delete self.data(); });
}

} // namespace zentrova
