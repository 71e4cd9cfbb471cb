#pragma once

#include "common/lifetime.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zentrova {

class DeviceTokenStore;
class PanelServiceClient;
class Scheduler;
struct ServiceFailure;

// One check of a typed device token against the service, owned by the screen that asked for it
// (token entry or change dialog). The check's request carries the candidate it holds; the store
// is written only once the service has accepted it, so a failed or abandoned check leaves the
// stored token as it was.
class TokenValidation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by PanelController.createValidation()")
    Q_PROPERTY(QString value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)

public:
    using Success = std::function<void(const QString &token)>;

    static inline const QString notFoundMessage =
        QStringLiteral("Token não encontrado. Verifique e tente novamente.");
    static inline const QString failedMessage =
        QStringLiteral("Erro ao validar o token. Tente novamente.");
    static inline const QString unreachableMessage =
        QStringLiteral("Não foi possível conectar à API. Verifique sua conexão.");

    static QString validationMessage(const ServiceFailure &failure);

    TokenValidation(Scheduler &scheduler, DeviceTokenStore &tokens, PanelServiceClient &service,
                    Success onSuccess, QObject *parent = nullptr);

    QString value() const { return m_value; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool canSubmit() const { return !m_loading && !m_value.trimmed().isEmpty(); }
    bool isReleased() const { return m_released; }

    // Typing replaces the value and clears the message.
    Q_INVOKABLE void setValue(const QString &value);
    Q_INVOKABLE void setError(const QString &error);
    Q_INVOKABLE void validate();
    // The screen is gone: the object deletes itself once idle; a running check still finishes
    // and its outcome still takes effect.
    Q_INVOKABLE void release();

signals:
    void valueChanged();
    void loadingChanged();
    void errorChanged();
    void canSubmitChanged();

private:
    void applyValue(const QString &value);
    void applyError(const QString &error);
    void setLoading(bool loading);
    void runValidation();
    void finish(const QString &candidate, const std::optional<ServiceFailure> &failure);
    void deleteWhenReleased();

    Scheduler &m_scheduler;
    DeviceTokenStore &m_tokens;
    PanelServiceClient &m_service;
    Success m_onSuccess;
    QString m_value;
    QString m_error;
    bool m_loading = false;
    bool m_released = false;
    bool m_deletePosted = false;
    Lifetime m_lifetime;
};

} // namespace zentrova
