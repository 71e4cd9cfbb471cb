#include "core/panelsession.h"

#include "core/devicetokenstore.h"
#include "core/panelcontroller.h"
#include "core/panelserviceclient.h"
#include "core/statspoll.h"
#include "core/statusstore.h"
#include "core/unitactivity.h"
#include "core/unitstore.h"

#include <QJSEngine>

namespace zentrova {

PanelSession::PanelSession(const Deps &deps)
    : m_scheduler(deps.scheduler)
    , m_tokens(std::make_unique<DeviceTokenStore>(deps.storage))
    , m_service(
          std::make_unique<PanelServiceClient>(deps.scheduler, deps.transport, deps.apiBaseUrl))
    , m_unitStore(std::make_unique<UnitStore>())
    , m_statusStore(std::make_unique<StatusStore>())
    , m_controller(
          std::make_unique<PanelController>(deps.scheduler, *m_tokens, *m_service, *m_unitStore)) {
    // Owned here, never by the QML engine that reads them through properties.
    QJSEngine::setObjectOwnership(m_unitStore.get(), QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(m_statusStore.get(), QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(m_controller.get(), QJSEngine::CppOwnership);

    PanelController *controller = m_controller.get();
    m_statsPoll = std::make_unique<StatsPoll>(
        m_scheduler, *m_service, [controller] { return controller->token().value_or(QString()); },
        [controller](const Stats &stats) { controller->setStats(stats); });
    if (deps.addActivities)
        deps.addActivities(*this);
    // The poll is registered last: it starts after, and stops after, the live call handling.
    m_controller->addActivity(*m_statsPoll);
}

PanelSession::~PanelSession() {
    shutdown();
    // Validations are children of the controller and go with it; the activities go before the
    // controller and the client they use.
    m_statsPoll.reset();
    while (!m_activities.empty())
        m_activities.pop_back();
    m_controller.reset();
}

void PanelSession::addActivity(std::unique_ptr<UnitActivity> activity) {
    if (!activity)
        return;
    m_controller->addActivity(*activity);
    m_activities.push_back(std::move(activity));
}

void PanelSession::start() {
    m_controller->start();
}

void PanelSession::shutdown() noexcept {
    try {
        m_controller->stop();
    } catch (...) {
    }
}

} // namespace zentrova
