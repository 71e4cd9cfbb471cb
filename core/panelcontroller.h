#pragma once

#include "common/scheduler.h"
#include "core/panelloader.h"
#include "core/recentcalls.h"
#include "core/stats.h"
#include "core/tokenvalidation.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>
#include <vector>

namespace zentrova {

class DeviceTokenStore;
class PanelServiceClient;
class UnitActivity;
class UnitStore;

// Spine of the UI: owns the device token as the panel knows it, decides which screen shows,
// holds what the screens draw, has the panel loaded (by its PanelLoader) and runs the per-unit
// activities (the live call handling and the statistics poll, in the order they were added).
class PanelController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the panel session")
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogOpenChanged)
    Q_PROPERTY(zentrova::RecentCalls *calls READ calls CONSTANT)
    Q_PROPERTY(zentrova::Stats stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(int retryInSeconds READ retryInSeconds NOTIFY retryInSecondsChanged)
    Q_PROPERTY(int refusedStatus READ refusedStatus NOTIFY refusedStatusChanged)

public:
    enum Screen { TokenEntryScreen, LoadingScreen, PanelScreen };
    Q_ENUM(Screen)

    PanelController(Scheduler &scheduler, DeviceTokenStore &tokens, PanelServiceClient &service,
                    UnitStore &unitStore, QObject *parent = nullptr);
    ~PanelController() override;

    // QML-facing state.
    Screen screen() const;
    // The flag as set by the settings button; the dialog is drawn over the panel screen, and over
    // the loading screen while the service refuses the panel (so it can be paired again).
    bool dialogOpen() const { return m_dialogOpen; }
    // The current and recent calls, marked priority for the loaded unit; the live call handling
    // tells them what happened.
    RecentCalls *calls() { return &m_calls; }
    const RecentCalls *calls() const { return &m_calls; }
    const Stats &stats() const { return m_stats; }
    // The loaded unit's least weight that is not priority.
    std::optional<double> minPriorityWeight() const;
    // While a failed load waits to be tried again: whole seconds until the retry, 0 while it
    // runs; -1 otherwise (no failure since the load began, or not loading).
    int retryInSeconds() const { return m_loader.retryInSeconds(); }
    // The HTTP status (401, 403 or 410) with which the service refused the panel record at the
    // latest failed load, while loading goes on; 0 otherwise.
    int refusedStatus() const { return m_loader.refusedStatus(); }

    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void closeDialog();
    // A fresh validation for a token screen that just opened; the screen calls release() on it
    // when it goes away. Success changes the token and, for the dialog, then closes it.
    Q_INVOKABLE zentrova::TokenValidation *createValidation(bool forDialog);

    // The statistics poll's latest answer.
    void setStats(const Stats &stats);

    // Activities run while the unit has an id, started in the order added and stopped in the
    // same order. Add them before start(); they are not owned and must outlive the controller's
    // use of them (stop() is the last call they get). stop() may reach an activity whose start
    // threw part-way, so it must be harmless on a half-started activity.
    void addActivity(UnitActivity &activity);

    // Start-up: reads the stored token and, when there is one, loads the panel.
    void start();
    // For good: stops the activities, drops pending loads and retries; later calls do nothing.
    // Every activity is stopped even if one throws; the first exception is rethrown afterwards.
    void stop();
    bool isStopped() const { return m_stopped; }

    // The token was validated and stored: empty the calls and statistics and load again.
    void changeToken(const QString &token);

    bool hasToken() const { return m_token.has_value(); }
    // The token the panel runs with, for the requests of its activities; never shown.
    const std::optional<QString> &token() const { return m_token; }
    bool isLoading() const { return m_loading; }
    // A failed load left the token in place and will load again later.
    bool retryPending() const { return m_loader.retryPending(); }

signals:
    void screenChanged();
    void dialogOpenChanged();
    void statsChanged();
    void retryInSecondsChanged();
    void refusedStatusChanged();

private:
    void onLoaded(const records::Panel &panel, QList<Ticket> tickets);
    void onTokenRejected();
    void setLoading(bool loading);
    void setToken(std::optional<QString> token);
    void setDialogOpen(bool open);
    class FirstFailure;
    void applyUnitChange();
    // Stops every running activity; what they throw goes to `failures`.
    void stopActivities(FirstFailure &failures);

    Scheduler &m_scheduler;
    DeviceTokenStore &m_tokens;
    PanelServiceClient &m_service;
    UnitStore &m_unitStore;

    std::optional<QString> m_token;
    bool m_loading = false;
    bool m_dialogOpen = false;
    RecentCalls m_calls;
    Stats m_stats;

    struct Activity {
        UnitActivity *activity;
        bool running = false;
    };
    std::vector<Activity> m_activities;
    std::optional<QString> m_activeUnitId; // id the running activities belong to

    bool m_started = false;
    bool m_stopped = false;
    PanelLoader m_loader;
};

} // namespace zentrova
