#include "core/panelapp.h"

#include "core/panelcontroller.h"
#include "core/statusstore.h"
#include "core/unitstore.h"

#include <utility>

namespace zentrova {

PanelApp::PanelApp(PanelSession::Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    m_deps.scheduler.setErrorHandler([this](std::exception_ptr) { onFailure(); });
    m_session = std::make_unique<PanelSession>(m_deps);
    startSession();
}

PanelApp::~PanelApp() {
    m_deps.scheduler.cancel(m_restartTask);
    m_session.reset();
    m_deps.scheduler.setErrorHandler({});
}

PanelController *PanelApp::controller() const {
    return &m_session->controller();
}

UnitStore *PanelApp::unitStore() const {
    return &m_session->unitStore();
}

StatusStore *PanelApp::statusStore() const {
    return &m_session->statusStore();
}

void PanelApp::restart() {
    m_deps.scheduler.dispatch([this] {
        if (m_restartTask != 0)
            return;
        // Deferred: the caller may be one of the session's own callbacks.
        m_restartTask = m_deps.scheduler.post([this] {
            m_restartTask = 0;
            rebuild();
        });
    });
}

void PanelApp::reportFailure(const QString &what) {
    Q_UNUSED(what);
    onFailure();
}

void PanelApp::onFailure() {
    if (m_hasError)
        return;
    m_hasError = true;
    // Stop first, so nothing of the failed session runs behind the error screen.
    if (m_session)
        m_session->shutdown();
    emit hasErrorChanged();
}

void PanelApp::startSession() {
    PanelSession *session = m_session.get();
    m_deps.scheduler.dispatch([session] { session->start(); });
}

void PanelApp::rebuild() {
    m_session->shutdown();
    // Built before the old one is let go: if building throws, the guard keeps the old,
    // stopped session and the error screen.
    auto fresh = std::make_unique<PanelSession>(m_deps);
    std::unique_ptr<PanelSession> old = std::exchange(m_session, std::move(fresh));
    emit sessionChanged();
    // The old objects go only after the UI has been pointed at the new ones.
    old.reset();
    if (m_hasError) {
        m_hasError = false;
        emit hasErrorChanged();
    }
    startSession();
}

} // namespace zentrova
