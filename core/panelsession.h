#pragma once

#include "common/scheduler.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zentrova {

class DeviceTokenStore;
class HttpTransport;
class KeyValueStore;
class PanelController;
class PanelServiceClient;
class StatsPoll;
class StatusStore;
class UnitActivity;
class UnitStore;

// Everything one start of the UI holds in memory: the stores, the service client, the
// controller, the statistics poll and the extra per-unit activities. A restart discards it and
// builds a new one; only the stored token (in the KeyValueStore) survives.
class PanelSession {
public:
    struct Deps {
        Scheduler &scheduler;
        HttpTransport &transport;
        KeyValueStore &storage;
        QString apiBaseUrl;
        // Adds the activities that run before the statistics poll (the live call handling),
        // through addActivity(). Called once, from the constructor.
        std::function<void(PanelSession &)> addActivities;
    };

    explicit PanelSession(const Deps &deps);
    // Stops the controller (if still running) before anything is destroyed; requests in flight
    // and armed timers of the session are dropped.
    ~PanelSession();
    PanelSession(const PanelSession &) = delete;
    PanelSession &operator=(const PanelSession &) = delete;

    Scheduler &scheduler() const { return m_scheduler; }
    DeviceTokenStore &tokens() const { return *m_tokens; }
    PanelServiceClient &service() const { return *m_service; }
    UnitStore &unitStore() const { return *m_unitStore; }
    StatusStore &statusStore() const { return *m_statusStore; }
    PanelController &controller() const { return *m_controller; }
    StatsPoll &statsPoll() const { return *m_statsPoll; }

    // Takes ownership and registers the activity with the controller, after those added
    // before it. Only before start().
    void addActivity(std::unique_ptr<UnitActivity> activity);

    void start();
    // Stops the controller; exceptions of the activities' stops are swallowed (the session is
    // on its way out).
    void shutdown() noexcept;

private:
    Scheduler &m_scheduler;
    std::unique_ptr<DeviceTokenStore> m_tokens;
    std::unique_ptr<PanelServiceClient> m_service;
    std::unique_ptr<UnitStore> m_unitStore;
    std::unique_ptr<StatusStore> m_statusStore;
    std::unique_ptr<PanelController> m_controller;
    std::vector<std::unique_ptr<UnitActivity>> m_activities;
    std::unique_ptr<StatsPoll> m_statsPoll;
};

} // namespace zentrova
