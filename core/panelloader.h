#pragma once

#include "common/backoff.h"
#include "common/lifetime.h"
#include "common/scheduler.h"
#include "core/loadretry.h"
#include "core/records.h"
#include "core/retrycountdown.h"
#include "core/servicefailure.h"
#include "core/ticket.h"

#include <QList>
#include <QString>

#include <functional>

namespace zentrova {

class PanelServiceClient;

// Loads the panel for a token in its two steps, the panel record and then the ticket list, and
// judges a failure of either: the service does not know the token, or the trouble is passing and
// the load runs again after a growing delay, counted down in seconds, with a refusal named. Kept
// apart from the controller, which only decides what the screens show with the outcome.
class PanelLoader {
public:
    // What the owner hears; every member is required.
    struct Listener {
        // A load succeeded; no retry is pending and nothing is counted down or refused.
        std::function<void(const records::Panel &panel, QList<Ticket> tickets)> loaded;
        // The service does not know the token the load began with; nothing follows.
        std::function<void()> tokenRejected;
        std::function<void()> retryInSecondsChanged;
        std::function<void()> refusedStatusChanged;
    };

    PanelLoader(Scheduler &scheduler, PanelServiceClient &service, Listener listener);
    ~PanelLoader();
    PanelLoader(const PanelLoader &) = delete;
    PanelLoader &operator=(const PanelLoader &) = delete;

    // Loads the panel with `token`, afresh: a load still in flight or waiting for its retry is
    // superseded (its answers are dropped), and the failures in a row, the countdown and the
    // refusal of the earlier one are forgotten. Both steps, and every retry, ask with `token`.
    void load(const QString &token);
    // For good: drops the load in flight, the retry and its countdown; later loads do nothing.
    void stop();

    // A failed load will run again later.
    bool retryPending() const { return m_retryTimer != 0; }
    // Whole seconds until the retry, 0 while it runs; -1 when no load has failed since the
    // token was given, or the load ended.
    int retryInSeconds() const { return m_retryCountdown.seconds(); }
    // The HTTP status (401, 403 or 410) with which the service refused the panel record at the
    // latest failure, while the load goes on; 0 otherwise.
    int refusedStatus() const { return m_refusedStatus; }

private:
    void attempt();
    bool stepEnded(quint64 load, loadretry::Step step, const ServiceResult &result);
    void onPanel(quint64 load, const ServiceResult &result);
    void onTickets(quint64 load, const records::Panel &panel, const ServiceResult &result);
    // why: one line for the diagnostics, naming the request by its kind.
    void failed(bool tokenRejected, int refusedStatus, const QString &why);
    // The load ended, either way: no countdown, no refusal.
    void ended();
    void setRefusedStatus(int status);
    void cancelRetry();

    Scheduler &m_scheduler;
    PanelServiceClient &m_service;
    Listener m_listener;

    QString m_token;
    bool m_stopped = false;
    quint64 m_loadSeq = 0; // the latest attempt; answers to earlier ones are dropped
    Backoff m_retries;     // consecutive failures and the wait after each
    Scheduler::TaskId m_retryTimer = 0;
    RetryCountdown m_retryCountdown;
    int m_refusedStatus = 0;
    Lifetime m_lifetime;
};

} // namespace zentrova
