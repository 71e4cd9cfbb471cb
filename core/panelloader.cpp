/*
 * Chains two requests into one load attempt: attempt() asks for the panel record, onPanel()
 * decodes it and carries it into the ticket request, and onTickets() hands both to the listener.
 * Both answers pass through stepEnded(), which drops stale ones by their attempt number and sends
 * failures to failed(). There the load either ends with a rejected token or is scheduled to run
 * again from the first step.
 */
#include "core/panelloader.h"

#include "common/logging.h"
#include "core/panelserviceclient.h"

namespace zentrova {

namespace {

// The request by its kind: its address holds the token.
QString requestName(loadretry::Step step) {
    return step == loadretry::Step::Panel ? QStringLiteral("panel record")
                                          : QStringLiteral("ticket list");
}

} // namespace

PanelLoader::PanelLoader(Scheduler &scheduler, PanelServiceClient &service, Listener listener)
    : m_scheduler(scheduler)
    , m_service(service)
    , m_listener(std::move(listener))
    , m_retries(loadretry::retryPolicy)
    , m_retryCountdown(scheduler, [this] { m_listener.retryInSecondsChanged(); }) {}

PanelLoader::~PanelLoader() {
    // The retry callback captures this without the lifetime guard, so it has to be cancelled here.
    cancelRetry();
}

void PanelLoader::load(const QString &token) {
    if (m_stopped)
        return;
    m_token = token;
    m_retries.reset();
    m_retryCountdown.clear();
    setRefusedStatus(0);
    attempt();
}

void PanelLoader::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    cancelRetry();
    m_retryCountdown.clear();
    ++m_loadSeq;
    m_lifetime.reset();
}

void PanelLoader::attempt() {
    if (m_stopped)
        return;
    // When load() arrives while a retry is waiting, the old timer would otherwise fire later and
    // supersede this attempt.
    cancelRetry();
    // A newer attempt supersedes one still in flight: only the latest one's answers apply.
    const quint64 load = ++m_loadSeq;
    m_service.fetchPanel(m_token, m_lifetime.guard([this, load](const ServiceResult &result) {
        m_scheduler.dispatch([&] { onPanel(load, result); });
    }));
}

// A step ends the attempt when the attempt was superseded or stopped, or when its request failed
// or brought a body that cannot be used; a failure is handled here.
bool PanelLoader::stepEnded(quint64 load, loadretry::Step step, const ServiceResult &result) {
    // With attempt 4 in flight, a new load() raises m_loadSeq to 5, so the answer carrying 4 ends
    // here without touching the retry state.
    if (load != m_loadSeq || m_stopped)
        return true;
    if (!result.ok()) {
        const ServiceFailure &failure = *result.failure;
        // An answer in 400..499 is a refusal, often by a proxy or firewall on the way.
        const bool refused = failure.kind == ServiceFailure::Kind::Status &&
                             failure.status >= 400 && failure.status < 500;
        // The range above picks only the log wording: 404 reads as refused, 500 as failed. The
        // verdict and the status shown come from loadretry.
        failed(loadretry::verdictFor(failure, step) == loadretry::Verdict::TokenRejected,
               loadretry::refusalStatus(failure, step),
               QStringLiteral("%1 %2: %3")
                   .arg(requestName(step),
                        refused ? QStringLiteral("refused") : QStringLiteral("failed"),
                        describe(failure)));
        return true;
    }
    // The request itself succeeded here, so there is no refusal to name and the status passed on
    // is 0.
    if (const auto verdict = loadretry::verdictForBody(result.body, step)) {
        failed(*verdict == loadretry::Verdict::TokenRejected, 0,
               QStringLiteral("%1 unusable: %2")
                   .arg(requestName(step), result.body.isNull()
                                               ? QStringLiteral("null")
                                               : QStringLiteral("not a JSON object")));
        return true;
    }
    return false;
}

void PanelLoader::onPanel(quint64 load, const ServiceResult &result) {
    if (stepEnded(load, loadretry::Step::Panel, result))
        return;
    const records::Panel panel = records::decodePanel(result.body.toObject());
    // The ticket request keeps the same attempt number, and the record travels in its callback. If
    // the tickets fail, that record is dropped and the retry fetches both again.
    m_service.fetchTickets(m_token,
                           m_lifetime.guard([this, load, panel](const ServiceResult &tickets) {
                               m_scheduler.dispatch([&] { onTickets(load, panel, tickets); });
                           }));
}

void PanelLoader::onTickets(quint64 load, const records::Panel &panel,
                            const ServiceResult &result) {
    if (stepEnded(load, loadretry::Step::Tickets, result))
        return;
    // Read before the reset, because the log line below still needs the count.
    const int failures = m_retries.failures();
    m_retries.reset();
    QList<Ticket> tickets = records::decodeTicketList(result.body.toObject());
    if (lcRest().isInfoEnabled()) {
        QString loaded = QStringLiteral("panel loaded: ") + countText(tickets.size(), "ticket");
        if (failures > 0)
            loaded += QStringLiteral(" after ") + countText(failures, "failed load");
        qCInfo(lcRest).noquote() << loaded;
    }
    ended();
    // Comes last: if the listener began another load from here, a later ended() would wipe that
    // load's state.
    m_listener.loaded(panel, std::move(tickets));
}

void PanelLoader::failed(bool tokenRejected, int refusedStatus, const QString &why) {
    setRefusedStatus(tokenRejected ? 0 : refusedStatus);
    if (tokenRejected) {
        qCInfo(lcRest).noquote() << why << "- the service does not know the token: forgotten";
        m_retries.reset();
        ended();
        m_listener.tokenRejected();
        return;
    }
    // Service or network trouble says nothing about the token: keep it and try again with a
    // growing delay.
    const qint64 delay = m_retries.next();
    qCInfo(lcRest).noquote().nospace() << why << "; loading again in " << durationText(delay)
                                       << " (failure " << m_retries.failures() << " in a row)";
    m_retryTimer = m_scheduler.singleShot(delay, [this] {
        // Zeroed first, so retryPending() is false while the retry runs and attempt() does not
        // cancel the task it is running in. The countdown is left alone until the load ends or
        // fails again.
        m_retryTimer = 0;
        attempt();
    });
    m_retryCountdown.start(delay);
}

void PanelLoader::ended() {
    m_retryCountdown.clear();
    setRefusedStatus(0);
}

void PanelLoader::setRefusedStatus(int status) {
    // Two failures in a row with 403 notify the listener once.
    if (status == m_refusedStatus)
        return;
    m_refusedStatus = status;
    m_listener.refusedStatusChanged();
}

void PanelLoader::cancelRetry() {
    m_scheduler.cancel(m_retryTimer);
    m_retryTimer = 0;
}

} // namespace zentrova
