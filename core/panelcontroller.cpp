#include "core/panelcontroller.h"

#include "core/devicetokenstore.h"
#include "core/loadretry.h"
#include "core/panelserviceclient.h"
#include "core/records.h"
#include "core/tokenvalidation.h"
#include "core/unitactivity.h"
#include "core/unitstore.h"

#include <QJSEngine>
#include <QJsonArray>

namespace zentrova {

namespace {

QVariant numberOrUndefined(std::optional<double> n) {
    return n ? QVariant(*n) : QVariant();
}

// A unit or workspace as received with its name bounded; anything else as it came.
QJsonValue boundedRecord(const QJsonValue &record) {
    return record.isObject() ? QJsonValue(records::boundedNamedRecord(record.toObject())) : record;
}

// The list as received, its texts bounded; entries that are not objects are dropped, and a body
// without a `tickets` array is an empty list.
QList<QJsonObject> ticketList(const QJsonObject &body) {
    QList<QJsonObject> out;
    const QJsonValue tickets = body.value(QStringLiteral("tickets"));
    if (!tickets.isArray())
        return out;
    const QJsonArray array = tickets.toArray();
    out.reserve(array.size());
    for (const QJsonValue &entry : array) {
        if (entry.isObject())
            out.append(records::boundedTicket(entry.toObject()));
    }
    return out;
}

} // namespace

PanelController::PanelController(Scheduler &scheduler, DeviceTokenStore &tokens,
                                 PanelServiceClient &service, UnitStore &unitStore, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_tokens(tokens)
    , m_service(service)
    , m_unitStore(unitStore) {
    // Whether a ticket is priority depends on the unit it is shown for.
    connect(&m_unitStore, &UnitStore::unitChanged, this, &PanelController::currentTicketChanged);
    connect(&m_unitStore, &UnitStore::unitChanged, this, &PanelController::ticketsChanged);
}

PanelController::~PanelController() {
    cancelRetry();
}

PanelController::Screen PanelController::screen() const {
    if (!m_token)
        return TokenEntryScreen;
    return m_loading ? LoadingScreen : PanelScreen;
}

QVariant PanelController::shown(const QJsonObject &record) const {
    Ticket ticket = records::decodeTicket(record);
    ticket.priority = records::isPriority(ticket.priorityWeight, minPriorityWeight());
    return QVariant::fromValue(ticket);
}

QVariant PanelController::currentTicket() const {
    if (!m_currentTicket)
        return QVariant::fromValue(nullptr);
    return shown(*m_currentTicket);
}

QVariantList PanelController::tickets() const {
    QVariantList out;
    out.reserve(m_tickets.size());
    for (const QJsonObject &ticket : m_tickets)
        out.append(shown(ticket));
    return out;
}

QVariant PanelController::waitingCount() const {
    return m_stats ? numberOrUndefined(records::waitingCount(*m_stats)) : QVariant();
}

QVariant PanelController::avgWaitMinutes() const {
    return m_stats ? numberOrUndefined(records::avgWaitMinutes(*m_stats)) : QVariant();
}

std::optional<double> PanelController::minPriorityWeight() const {
    const std::optional<QJsonObject> &unit = m_unitStore.unitObject();
    return unit ? records::minPriorityWeight(*unit) : std::nullopt;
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

void PanelController::setCurrentTicket(std::optional<QJsonObject> ticket) {
    if (ticket == m_currentTicket)
        return;
    m_currentTicket = std::move(ticket);
    emit currentTicketChanged();
}

void PanelController::setTickets(QList<QJsonObject> tickets) {
    if (tickets == m_tickets)
        return;
    m_tickets = std::move(tickets);
    emit ticketsChanged();
}

void PanelController::setStats(std::optional<QJsonObject> stats) {
    if (stats == m_stats)
        return;
    m_stats = std::move(stats);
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
    if (stored.ok && stored.token) {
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

    std::exception_ptr firstFailure;
    stopActivities(firstFailure);
    if (m_started) {
        for (const Activity &entry : m_activities) {
            try {
                entry.activity->controllerStopped();
            } catch (...) {
                if (!firstFailure)
                    firstFailure = std::current_exception();
            }
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void PanelController::changeToken(const QString &token) {
    if (m_stopped)
        return;
    setToken(token);
    setCurrentTicket(std::nullopt);
    setTickets({});
    setStats(std::nullopt);
    m_failedLoads = 0;
    m_retryCountdown.clear();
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
bool PanelController::loadStepEnded(quint64 load, const ServiceResult &result) {
    if (load != m_loadSeq || m_stopped)
        return true;
    if (!result.ok()) {
        loadFailed(loadretry::verdictFor(*result.failure) == loadretry::Verdict::TokenRejected);
        return true;
    }
    if (const auto verdict = loadretry::verdictForBody(result.body)) {
        loadFailed(*verdict == loadretry::Verdict::TokenRejected);
        return true;
    }
    return false;
}

void PanelController::onPanelLoaded(quint64 load, const QString &token,
                                    const ServiceResult &result) {
    if (loadStepEnded(load, result))
        return;
    const QJsonObject panel = result.body.toObject();
    m_service.fetchTickets(token,
                           m_lifetime.guard([this, load, panel](const ServiceResult &tickets) {
                               m_scheduler.dispatch([&] { onTicketsLoaded(load, panel, tickets); });
                           }));
}

void PanelController::onTicketsLoaded(quint64 load, const QJsonObject &panel,
                                      const ServiceResult &result) {
    if (loadStepEnded(load, result))
        return;
    m_failedLoads = 0;
    m_unitStore.setUnit(boundedRecord(panel.value(QStringLiteral("unit"))));
    m_unitStore.setWorkspace(boundedRecord(panel.value(QStringLiteral("workspace"))));
    setTickets(ticketList(result.body.toObject()));
    setLoading(false);
    applyUnitChange();
}

void PanelController::loadFailed(bool tokenRejected) {
    if (tokenRejected) {
        // The service does not know this token: forget it; everything else stays.
        m_failedLoads = 0;
        forgetToken();
        setLoading(false);
        return;
    }
    // Service or network trouble says nothing about the token: keep it and the loading
    // screen, and try again with a growing delay.
    ++m_failedLoads;
    const qint64 delay = loadretry::delayMs(m_failedLoads);
    m_retryTimer = m_scheduler.singleShot(delay, [this] {
        m_retryTimer = 0;
        loadPanel();
    });
    m_retryCountdown.start(delay);
}

void PanelController::forgetToken() {
    m_tokens.remove();
    setToken(std::nullopt);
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
    if (!loading)
        m_retryCountdown.clear();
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
    const std::optional<QJsonObject> &unit = m_unitStore.unitObject();
    const std::optional<QString> id = unit ? records::unitId(*unit) : std::nullopt;
    if (id == m_activeUnitId)
        return;
    // Every stop before any start.
    std::exception_ptr firstFailure;
    stopActivities(firstFailure);
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    m_activeUnitId = id;
    if (!id)
        return;
    for (Activity &entry : m_activities) {
        // Marked first, so that a start that throws part-way still gets its stop.
        entry.running = true;
        entry.activity->start(*id);
    }
}

void PanelController::stopActivities(std::exception_ptr &firstFailure) {
    for (Activity &entry : m_activities) {
        if (!entry.running)
            continue;
        entry.running = false;
        try {
            entry.activity->stop();
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    m_activeUnitId.reset();
}

} // namespace zentrova
