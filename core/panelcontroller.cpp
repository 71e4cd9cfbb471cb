#include "core/panelcontroller.h"

#include "common/logging.h"
#include "core/devicetokenstore.h"
#include "core/panelserviceclient.h"
#include "core/tokenvalidation.h"
#include "core/unitactivity.h"
#include "core/unitstore.h"

#include <QJSEngine>

namespace zentrova {

// Runs each call of a round even when an earlier one threw, keeping the first exception for the
// end: one activity that fails to stop must not leave the others running.
class PanelController::FirstFailure {
public:
    template <typename F> void run(F &&call) noexcept {
        try {
            call();
        } catch (...) {
            if (!m_first)
                m_first = std::current_exception();
        }
    }
    void rethrow() const {
        if (m_first)
            std::rethrow_exception(m_first);
    }

private:
    std::exception_ptr m_first;
};

PanelController::PanelController(Scheduler &scheduler, DeviceTokenStore &tokens,
                                 PanelServiceClient &service, UnitStore &unitStore, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_tokens(tokens)
    , m_service(service)
    , m_unitStore(unitStore)
    , m_loader(scheduler, service,
               PanelLoader::Listener{[this](const records::Panel &panel, QList<Ticket> tickets) {
                                         onLoaded(panel, std::move(tickets));
                                     },
                                     [this] { onTokenRejected(); },
                                     [this] { emit retryInSecondsChanged(); },
                                     [this] { emit refusedStatusChanged(); }}) {
    // Owned here, never by the QML engine that reads it through a property.
    QJSEngine::setObjectOwnership(&m_calls, QJSEngine::CppOwnership);
    // Whether a ticket is priority depends on the unit it is shown for.
    connect(&m_unitStore, &UnitStore::unitChanged, this,
            [this] { m_calls.setMinPriorityWeight(minPriorityWeight()); });
}

PanelController::~PanelController() = default;

PanelController::Screen PanelController::screen() const {
    if (!m_token)
        return TokenEntryScreen;
    return m_loading ? LoadingScreen : PanelScreen;
}

std::optional<double> PanelController::minPriorityWeight() const {
    const std::optional<Unit> &unit = m_unitStore.unit();
    return unit ? unit->minPriorityWeight : std::nullopt;
}

void PanelController::openSettings() {
    m_scheduler.dispatch([this] { setDialogOpen(true); });
}

void PanelController::closeDialog() {
    m_scheduler.dispatch([this] { setDialogOpen(false); });
}

TokenValidation *PanelController::createValidation(bool forDialog) {
    TokenValidation *validation = nullptr;
    m_scheduler.dispatch([&] {
        // The validation is a child of the controller, so `this` outlives its callback.
        auto onSuccess = [this, forDialog](const QString &token) {
            changeToken(token);
            if (forDialog)
                setDialogOpen(false);
        };
        validation = new TokenValidation(m_scheduler, m_tokens, m_service, onSuccess, this);
        QJSEngine::setObjectOwnership(validation, QJSEngine::CppOwnership);
    });
    return validation;
}

void PanelController::setStats(const Stats &stats) {
    if (stats == m_stats)
        return;
    m_stats = stats;
    emit statsChanged();
}

void PanelController::addActivity(UnitActivity &activity) {
    m_activities.push_back(Activity{&activity});
}

void PanelController::start() {
    if (m_started || m_stopped)
        return;
    m_started = true;
    // Unreadable storage is treated like no token; nothing is removed, so the token survives.
    const DeviceTokenStore::ReadResult stored = m_tokens.read();
    if (!stored.ok)
        qCInfo(lcRest) << "token storage unreadable: showing the token screen, storage kept";
    else if (!stored.token)
        qCInfo(lcRest) << "not paired: showing the token screen";
    if (stored.ok && stored.token) {
        qCInfo(lcRest) << "paired: loading the panel";
        m_loading = true;
        setToken(stored.token);
        m_loader.load(*stored.token);
    }
    for (const Activity &entry : m_activities)
        entry.activity->controllerStarted();
}

void PanelController::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_loader.stop();

    FirstFailure failures;
    stopActivities(failures);
    if (m_started) {
        for (const Activity &entry : m_activities)
            failures.run([&] { entry.activity->controllerStopped(); });
    }
    failures.rethrow();
}

void PanelController::changeToken(const QString &token) {
    if (m_stopped)
        return;
    qCInfo(lcRest) << "token changed: loading the panel";
    setToken(token);
    m_calls.clear();
    setStats(Stats());
    setLoading(true);
    m_loader.load(token);
}

void PanelController::onLoaded(const records::Panel &panel, QList<Ticket> tickets) {
    m_unitStore.setUnit(panel.unit);
    m_unitStore.setWorkspace(panel.workspace);
    m_calls.load(std::move(tickets));
    setLoading(false);
    applyUnitChange();
}

void PanelController::onTokenRejected() {
    // The service does not know this token: forget it; everything else stays.
    m_tokens.remove();
    setToken(std::nullopt);
    // The token screen draws no dialog; one left open would reappear over the next panel.
    setDialogOpen(false);
    setLoading(false);
}

void PanelController::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    const Screen before = screen();
    m_loading = loading;
    if (screen() != before)
        emit screenChanged();
}

void PanelController::setToken(std::optional<QString> token) {
    const Screen before = screen();
    m_token = std::move(token);
    if (screen() != before)
        emit screenChanged();
}

void PanelController::setDialogOpen(bool open) {
    if (open == m_dialogOpen)
        return;
    m_dialogOpen = open;
    emit dialogOpenChanged();
}

void PanelController::applyUnitChange() {
    const std::optional<Unit> &unit = m_unitStore.unit();
    const std::optional<QString> id = unit ? unit->id : std::nullopt;
    if (id == m_activeUnitId)
        return;
    // Every stop before any start.
    FirstFailure failures;
    stopActivities(failures);
    failures.rethrow();
    m_activeUnitId = id;
    if (!id)
        return;
    for (Activity &entry : m_activities) {
        // Marked first, so that a start that throws part-way still gets its stop.
        entry.running = true;
        entry.activity->start(*id);
    }
}

void PanelController::stopActivities(FirstFailure &failures) {
    for (Activity &entry : m_activities) {
        if (!entry.running)
            continue;
        entry.running = false;
        failures.run([&] { entry.activity->stop(); });
    }
    m_activeUnitId.reset();
}

} // namespace zentrova
