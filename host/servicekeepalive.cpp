#include "host/servicekeepalive.h"

#include "common/logging.h"
#include "host/servicenotifier.h"

namespace zentrova {

ServiceKeepAlive::ServiceKeepAlive(Scheduler &scheduler, ServiceNotifier &notifier)
    : m_notifier(notifier)
    , m_scheduler(scheduler) {
    // Fed from the start, not only once ready: the manager may watch a start-up that hangs too.
    const qint64 period = periodMs(m_notifier.watchdogUsec());
    if (period > 0) {
        qCInfo(lcHost).noquote() << "systemd watchdog: keep-alive every" << durationText(period);
        m_feeding = m_scheduler.repeating(period, [this] { feed(); });
    } else {
        qCInfo(lcHost) << "no systemd watchdog";
    }
}

ServiceKeepAlive::~ServiceKeepAlive() {
    m_scheduler.cancel(m_feeding);
}

qint64 ServiceKeepAlive::periodMs(qint64 watchdogUsec) {
    if (watchdogUsec <= 0)
        return 0;
    return qMax<qint64>(1, watchdogUsec / 2000);
}

void ServiceKeepAlive::watchThread(const QString &name, ThreadPing ping, qint64 answerBoundMs) {
    if (ping)
        m_watched.push_back(Watched{name, std::move(ping), answerBoundMs, std::nullopt, 0});
}

void ServiceKeepAlive::feed() {
    const qint64 now = m_scheduler.nowMs();
    bool all = true;
    for (const Watched &thread : m_watched)
        all = all && answering(thread, now);
    if (all) {
        if (m_withheld)
            qCInfo(lcHost) << "keep-alive resumed: every watched thread answers";
        m_notifier.keepAlive();
    } else if (!m_withheld) {
        reportWithheld(now);
    }
    m_withheld = !all;
    // Pinged from a feeding, not earlier: an answer then waits behind nothing but ordinary UI
    // work. A thread that has not answered is not pinged again, so a stuck one's queue does
    // not grow.
    for (std::size_t i = 0; i < m_watched.size(); ++i) {
        if (!m_watched[i].sentMs)
            ping(i);
    }
}

bool ServiceKeepAlive::answering(const Watched &thread, qint64 now) const {
    if (thread.sentMs && now - *thread.sentMs > thread.boundMs)
        return false;
    return thread.lastAnswerMs <= thread.boundMs;
}

void ServiceKeepAlive::reportWithheld(qint64 now) const {
    for (const Watched &thread : m_watched) {
        if (answering(thread, now))
            continue;
        if (thread.sentMs && now - *thread.sentMs > thread.boundMs)
            qCInfo(lcHost).noquote().nospace()
                << "keep-alive withheld: the " << thread.name << " thread has not answered for "
                << durationText(now - *thread.sentMs);
        else
            qCInfo(lcHost).noquote().nospace()
                << "keep-alive withheld: the " << thread.name << " thread answered after "
                << durationText(thread.lastAnswerMs);
    }
}

void ServiceKeepAlive::ping(std::size_t index) {
    m_watched[index].sentMs = m_scheduler.nowMs();
    // The ping may answer at once, inside this call.
    m_watched[index].ping(m_lifetime.guard([this, index] {
        Watched &thread = m_watched[index];
        if (!thread.sentMs)
            return;
        thread.lastAnswerMs = m_scheduler.nowMs() - *thread.sentMs;
        thread.sentMs.reset();
    }));
}

void ServiceKeepAlive::windowShown() {
    if (m_readySent)
        return;
    m_readySent = true;
    qCInfo(lcHost) << "window shown: the panel is ready";
    m_notifier.ready();
}

} // namespace zentrova
