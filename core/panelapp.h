#pragma once

#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "core/statusstore.h"
#include "core/unitstore.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>

namespace zentrova {

// Root of the UI and its error guard. It owns the current PanelSession and is the scheduler's
// error handler: an exception escaping any dispatched callback sets hasError, stops the
// controller, and the root QML shows only the error screen until restart().
class PanelApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the host")
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(zentrova::PanelController *controller READ controller NOTIFY sessionChanged)
    Q_PROPERTY(zentrova::UnitStore *unitStore READ unitStore NOTIFY sessionChanged)
    Q_PROPERTY(zentrova::StatusStore *statusStore READ statusStore NOTIFY sessionChanged)

public:
    // Installs itself as the scheduler's error handler, builds the first session and starts it.
    explicit PanelApp(PanelSession::Deps deps, QObject *parent = nullptr);
    ~PanelApp() override;

    bool hasError() const { return m_hasError; }
    PanelController *controller() const;
    UnitStore *unitStore() const;
    StatusStore *statusStore() const;
    PanelSession &session() const { return *m_session; }

    // "Recarregar": on the next turn, discard the whole session (timers, pending callbacks,
    // validations) and start a fresh one from the stored token.
    Q_INVOKABLE void restart();
    // Something outside the dispatched callbacks failed (a screen that did not load, say).
    // The text is not kept or shown: nothing is logged.
    Q_INVOKABLE void reportFailure(const QString &what);

signals:
    void hasErrorChanged();
    void sessionChanged();

private:
    void onFailure();
    void startSession();
    void rebuild();

    PanelSession::Deps m_deps;
    std::unique_ptr<PanelSession> m_session;
    bool m_hasError = false;
    Scheduler::TaskId m_restartTask = 0;
};

} // namespace zentrova
