#include "core/panelcontroller.h"

#include "common/logging.h"
#include "core/devicetokenstore.h"
#include "core/loadretry.h"
#include "core/panelserviceclient.h"
#include "core/records.h"
#include "core/tokenvalidation.h"
#include "core/unitactivity.h"
#include "core/unitstore.h"

#include <QJSEngine>

namespace zentrova {

namespace {

// The request by its kind: its address holds the token.
QString requestName(loadretry::Step step) {
    return step == loadretry::Step::Panel ? QStringLiteral("panel record")
                                          : QStringLiteral("ticket list");
}

} // namespace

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
    , m_retries(loadretry::retryPolicy) {
    // Owned here, never by the QML engine that reads it through a property.
    QJSEngine::setObjectOwnership(&m_calls, QJSEngine::CppOwnership);
    // Whether a ticket is priority depends on the unit it is shown for.
    connect(&m_unitStore, &UnitStore::unitChanged, this,
            [this] { m_calls.setMinPriorityWeight(minPriorityWeight()); });
}

PanelController::~PanelController() {
    cancelRetry();
}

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
        loadPanel();
    }
    for (const Activity &entry : m_activities)
        entry.activity->controllerStarted();
}

void PanelController::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    cancelRetry();
    m_retryCountdown.clear();
    ++m_loadSeq;
    m_lifetime.reset();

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
    m_retries.reset();
    m_retryCountdown.clear();
    setRefusedStatus(0);
    loadPanel();
}

void PanelController::loadPanel() {
    if (m_stopped)
        return;
    cancelRetry();
    // A newer load supersedes one still in flight: only the latest one's answers apply.
    const quint64 load = ++m_loadSeq;
    setLoading(true);
    // Both steps of a load ask with the token it began with.
    const QString token = m_token.value_or(QString());
    m_service.fetchPanel(token, m_lifetime.guard([this, load, token](const ServiceResult &result) {
        m_scheduler.dispatch([&] { onPanelLoaded(load, token, result); });
    }));
}

// A step of a load ends it when the load was superseded or stopped, or when its request failed
// or brought a body that cannot be used; a failure is handled here.
bool PanelController::loadStepEnded(quint64 load, loadretry::Step step,
                                    const ServiceResult &result) {
    if (load != m_loadSeq || m_stopped)
        return true;
    if (!result.ok()) {
        const ServiceFailure &failure = *result.failure;
        // An answer in 400..499 is a refusal, often by a proxy or firewall on the way.
        const bool refused = failure.kind == ServiceFailure::Kind::Status &&
                             failure.status >= 400 && failure.status < 500;
        loadFailed(loadretry::verdictFor(failure, step) == loadretry::Verdict::TokenRejected,
                   loadretry::refusalStatus(failure, step),
                   QStringLiteral("%1 %2: %3")
                       .arg(requestName(step),
                            refused ? QStringLiteral("refused") : QStringLiteral("failed"),
                            describe(failure)));
        return true;
    }
    if (const auto verdict = loadretry::verdictForBody(result.body, step)) {
        loadFailed(*verdict == loadretry::Verdict::TokenRejected, 0,
                   QStringLiteral("%1 unusable: %2")
                       .arg(requestName(step), result.body.isNull()
                                                   ? QStringLiteral("null")
                                                   : QStringLiteral("not a JSON object")));
        return true;
    }
    return false;
}

void PanelController::onPanelLoaded(quint64 load, const QString &token,
                                    const ServiceResult &result) {
    if (loadStepEnded(load, loadretry::Step::Panel, result))
        return;
    const records::Panel panel = records::decodePanel(result.body.toObject());
    m_service.fetchTickets(token,
                           m_lifetime.guard([this, load, panel](const ServiceResult &tickets) {
                               m_scheduler.dispatch([&] { onTicketsLoaded(load, panel, tickets); });
                           }));
}

void PanelController::onTicketsLoaded(quint64 load, const records::Panel &panel,
                                      const ServiceResult &result) {
    if (loadStepEnded(load, loadretry::Step::Tickets, result))
        return;
    const int failures = m_retries.failures();
    m_retries.reset();
    m_unitStore.setUnit(panel.unit);
    m_unitStore.setWorkspace(panel.workspace);
    QList<Ticket> tickets = records::decodeTicketList(result.body.toObject());
    if (lcRest().isInfoEnabled()) {
        QString loaded = QStringLiteral("panel loaded: ") + countText(tickets.size(), "ticket");
        if (failures > 0)
            loaded += QStringLiteral(" after ") + countText(failures, "failed load");
        qCInfo(lcRest).noquote() << loaded;
    }
    m_calls.load(std::move(tickets));
    setLoading(false);
    applyUnitChange();
}

void PanelController::loadFailed(bool tokenRejected, int refusedStatus, const QString &why) {
    setRefusedStatus(tokenRejected ? 0 : refusedStatus);
    if (tokenRejected) {
        qCInfo(lcRest).noquote() << why << "- the service does not know the token: forgotten";
        // The service does not know this token: forget it; everything else stays.
        m_retries.reset();
        forgetToken();
        setLoading(false);
        return;
    }
    // Service or network trouble says nothing about the token: keep it and the loading
    // screen, and try again with a growing delay.
    const qint64 delay = m_retries.next();
    qCInfo(lcRest).noquote().nospace() << why << "; loading again in " << durationText(delay)
                                       << " (failure " << m_retries.failures() << " in a row)";
    m_retryTimer = m_scheduler.singleShot(delay, [this] {
        m_retryTimer = 0;
        loadPanel();
    });
    m_retryCountdown.start(delay);
}

void PanelController::forgetToken() {
    m_tokens.remove();
    setToken(std::nullopt);
    // The token screen draws no dialog; one left open would reappear over the next panel.
    setDialogOpen(false);
}

void PanelController::setRefusedStatus(int status) {
    if (status == m_refusedStatus)
        return;
    m_refusedStatus = status;
    emit refusedStatusChanged();
}

void PanelController::cancelRetry() {
    m_scheduler.cancel(m_retryTimer);
    m_retryTimer = 0;
}

void PanelController::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    const Screen before = screen();
    m_loading = loading;
    if (!loading) {
        m_retryCountdown.clear();
        setRefusedStatus(0);
    }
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
