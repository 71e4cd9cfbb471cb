/*
 * Runs a whole panel session through many calls in virtual time and counts what was shown, spoken
 * and left behind. runSoak() joins the session to fakes that share one scheduler, then repeats:
 * send a call, check that it is current, send due status updates, let time pass, force due
 * reconnections. The fake server drops frames while no socket is open, so settle() runs before the
 * calls and after each reconnection. Leftovers are counted while the session lives, and timers
 * once more after it is destroyed.
 */
#include "testing/soak/soakrun.h"

#include "audio/callannouncer.h"
#include "core/devicetokenstore.h"
#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "core/statusstore.h"
#include "feed/broadcastservice.h"
#include "feed/callfeed.h"
#include "live/livecallhandling.h"
#include "live/livewiring.h"
#include "testing/manualscheduler.h"
#include "testing/memorykeyvaluestore.h"
#include "testing/soakfakes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <malloc.h>
#include <unistd.h>

namespace zentrova::bench {

namespace {

const QString channelName = QStringLiteral("panel.42");

QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Picks the reply by the end of the path; any other path gets the unit and workspace. The poll
// counter is static, so it carries on into a later run in the same process.
HttpResponse serviceAnswer(const QUrl &url) {
    const QString path = url.path();
    static qint64 polls = 0;
    if (path.endsWith(QLatin1String("/tickets"))) {
        QJsonArray tickets;
        for (int i = 0; i < 5; ++i)
            tickets.append(QJsonObject{{"label", QStringLiteral("P%1").arg(i)},
                                       {"service", "Atendimento"},
                                       {"window", "Guichê 1"},
                                       {"status", "done"}});
        return {true, 200, compact(QJsonObject{{"tickets", tickets}})};
    }
    if (path.endsWith(QLatin1String("/stats"))) {
        ++polls;
        // The first poll gives 1 waiting and 1.5 minutes; the 40th gives 0 waiting and 6.5 minutes
        // (40 % 17 = 6, plus 0.5).
        return {true, 200,
                compact(QJsonObject{{"waiting_count", double(polls % 40)},
                                    {"avg_wait_minutes", double(polls % 17) + 0.5}})};
    }
    return {true, 200,
            compact(QJsonObject{
                {"unit", QJsonObject{{"id", 42}, {"name", "Centro"}, {"min_priority_weight", 1}}},
                {"workspace", QJsonObject{{"name", "Prefeitura"}}}})};
}

QString eventFrame(const QString &event, const QJsonObject &ticket) {
    // The ticket is serialised twice: data is a string holding JSON, not a nested object, as in
    // Pusher's event frames.
    const QString data = QString::fromUtf8(compact(QJsonObject{{"ticket", ticket}}));
    return QString::fromUtf8(
        compact(QJsonObject{{"event", event}, {"channel", channelName}, {"data", data}}));
}

QString label(qint64 n) {
    // Labels of varying length, like a real queue's prefixes and numbers.
    static const char *prefixes[] = {"A", "P", "PR", "CX", "Exame-"};
    // 7 gives PR007 and 1234 gives Exame-234. Labels repeat after 1000 calls, but neighbours
    // differ, so a matching label shows that the newest call took over.
    return QString::fromLatin1(prefixes[n % 5]) + QString::number(n % 1000).rightJustified(3, '0');
}

} // namespace

qint64 residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages: 500 pages of 4096 bytes are 500 * 4 = 2000 kB.
    return fields.value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

qint64 heapInUseBytes() {
    const struct mallinfo2 info = mallinfo2();
    // Blocks that glibc maps directly are counted only in hblkhd; without it large allocations
    // would be missed.
    return qint64(info.uordblks + info.hblkhd);
}

bool SoakReport::clean() const {
    // Memory growth and chime voices are reported but do not decide the result. One socket must
    // remain, because the session is still running when it is counted.
    return callsShown == callsSent && sentences == callsSent && interruptions == 0 &&
           channels == 1 && handlers == expectedHandlers && listeners == expectedListeners &&
           pendingTimers == expectedPendingTimers && sockets == 1 && httpPending == 0 &&
           pendingTimersAfterTeardown == 0;
}

QJsonObject SoakReport::toJson() const {
    return QJsonObject{
        {"calls_sent", double(callsSent)},
        {"calls_shown", double(callsShown)},
        {"sentences", double(sentences)},
        {"chime_voices", double(voices)},
        {"sentences_cut_short", interruptions},
        {"status_updates", statusUpdatesSent},
        {"reconnections", reconnections},
        {"sockets_opened", socketsOpened},
        {"virtual_hours", double(virtualMs) / 3600000.0},
        {"rss_after_warmup_kb", double(rssWarmKb)},
        {"rss_end_kb", double(rssEndKb)},
        {"rss_growth_kb", double(rssEndKb - rssWarmKb)},
        {"heap_after_warmup_bytes", double(heapWarmBytes)},
        {"heap_end_bytes", double(heapEndBytes)},
        {"heap_growth_bytes", double(heapEndBytes - heapWarmBytes)},
        {"channels_left", channels},
        {"handlers_left", handlers},
        {"listeners_left", listeners},
        {"timers_armed_idle", pendingTimers},
        {"timers_expected_idle", expectedPendingTimers},
        {"sockets_held", sockets},
        {"http_pending", httpPending},
        {"timers_left_after_teardown", pendingTimersAfterTeardown},
        {"clean", clean()},
    };
}

SoakReport runSoak(const SoakOptions &options) {
    SoakReport report;
    ManualScheduler scheduler;
    AutoHttpTransport http(scheduler, serviceAnswer);
    test::MemoryKeyValueStore storage;
    storage.values.insert(DeviceTokenStore::kKey, QStringLiteral("soak-token"));
    AutoBroadcastServer server(scheduler);
    QuietNetworkMonitor network;
    // A say() less than 2400 ms after the last one counts as an interruption, so callGapMs has to
    // leave room for a whole sentence.
    TimedSpeechEngine speech(scheduler, 2400);
    qint64 voices = 0;
    LiveCallHandling *live = nullptr;

    auto session = std::make_unique<PanelSession>(PanelSession::Deps{
        scheduler, http, storage, QStringLiteral("https://service.test/api"),
        liveActivities(
            LiveWiring{.scheduler = scheduler,
                       .sockets = server,
                       .network = network,
                       .settings = BroadcastSettings{},
                       .audioOutputs = [&scheduler, &voices]() -> std::unique_ptr<AudioOutput> {
                           return std::make_unique<CountingAudioOutput>(scheduler, &voices);
                       },
                       .speech = &speech,
                       // The middle of every spread, so that a run is the same every time.
                       .random = [] { return 0.5; },
                       .made = [&](LiveCallHandling &h) { live = &h; }})});
    session->start();

    const auto advance = [&](qint64 ms) {
        scheduler.advance(ms);
        report.virtualMs += ms;
    };
    // Until the channel is confirmed on the current socket (reconnection back-offs included).
    const auto settle = [&] {
        // Gives up without a signal after 400 steps of 250 ms, which is 100 s of virtual time.
        for (int i = 0; i < 400; ++i) {
            scheduler.flush();
            if (live && live->broadcast().started()) {
                const ChannelSubscription *channel = live->broadcast().feed()->find(channelName);
                if (server.ready() && channel && channel->state() == ChannelState::Subscribed &&
                    live->broadcast().connection()->state() == ConnectionState::Connected)
                    return;
            }
            advance(250);
        }
    };
    const auto reconnect = [&](int kind) {
        ++report.reconnections;
        // Callers pass the count from before the increment, so the kinds start at 0 and take
        // turns: 500 reconnections give kinds 0 and 1 84 times each and the others 83.
        switch (kind % 6) {
        case 0: // the line drops without a close frame
            server.close(1006, false);
            break;
        case 1: // the server asks for an immediate reconnection
            server.close(4200);
            break;
        case 2: // ...or for one after a back-off
            server.close(4100);
            break;
        case 3: // going away
            server.close(1001);
            break;
        case 4: // a pusher:error first, then the close
            // Has to go before the close, since the server drops frames once the socket has ended.
            server.send(QStringLiteral("{\"event\":\"pusher:error\",\"data\":{\"code\":4201,"
                                       "\"message\":\"Generic reconnect\"}}"));
            server.close(4201);
            break;
        case 5: // a silent line: the ping goes unanswered and the client gives up on it
            // (the time that takes depends on the ping delay learnt from earlier drops).
            server.setSilent(true);
            // A newly opened socket is the sign that the client gave up on the old one; the bound
            // on virtual time ends the loop if none comes.
            for (const int opened = server.socketsOpened();
                 server.socketsOpened() == opened && report.virtualMs < qint64(1) << 50;)
                advance(1000);
            server.setSilent(false);
            break;
        }
        settle();
    };

    settle();
    const int calls = options.calls;
    for (int i = 0; i < calls; ++i) {
        const QString name = label(i);
        const QJsonObject ticket{{"label", name},
                                 {"service", i % 3 ? "Atendimento geral" : "Emissão de RG"},
                                 {"window", QStringLiteral("Guichê %1").arg(i % 12 + 1)},
                                 {"status", "waiting"},
                                 {"priority_weight", double(i % 4)}};
        server.send(eventFrame(QStringLiteral("TicketCalled"), ticket));
        ++report.callsSent;
        // No time has to pass first: send() calls the client's message handler directly.
        const auto &current = session->controller().calls()->currentTicket();
        if (current && current->label == name)
            ++report.callsShown;

        // Spreads the updates evenly without dividing: 2000 updates over 10000 calls go out at i =
        // 0, 5, 10 and so on, and exactly 2000 have gone after the last call. Computing in qint64
        // keeps the products from overflowing int.
        while (qint64(report.statusUpdatesSent) * calls < qint64(i + 1) * options.statusUpdates) {
            server.send(eventFrame(QStringLiteral("TicketStatusUpdated"),
                                   QJsonObject{{"label", name}, {"status", "serving"}}));
            ++report.statusUpdatesSent;
        }
        advance(i % 7 == 6 ? LiveCallHandling::clearAfterMs + 1000 : options.callGapMs);
        // Paced the same way: 500 reconnections over 10000 calls fall at i = 0, 20, 40 and so on.
        while (qint64(report.reconnections) * calls < qint64(i + 1) * options.reconnections)
            reconnect(report.reconnections);

        // With 10000 calls this is after the 1000th, when each label has been used once. A run of
        // fewer than ten calls takes no reading here and the warm values stay 0.
        if (i + 1 == calls / 10) {
            report.rssWarmKb = residentKb();
            report.heapWarmBytes = heapInUseBytes();
        }
    }
    // Let the card clear and the last sentence end.
    advance(LiveCallHandling::clearAfterMs + 5000);
    report.rssEndKb = residentKb();
    report.heapEndBytes = heapInUseBytes();

    // live points into the session, so these counts have to be read before the reset below.
    CallFeed &feed = *live->broadcast().feed();
    BroadcastConnection &connection = *live->broadcast().connection();
    report.channels = feed.channelCount();
    report.handlers = feed.handlerCount();
    report.listeners = connection.listenerCount();
    report.pendingTimers = scheduler.pendingCount();
    report.sockets = connection.socketCount();
    report.httpPending = http.pendingCount();
    report.sentences = speech.sentences();
    report.interruptions = speech.interruptions();
    report.voices = voices;
    report.socketsOpened = server.socketsOpened();

    session.reset();
    // Runs tasks that were already posted, such as a socket's closing handshake, so that they are
    // not counted as leftover timers.
    scheduler.flush();
    report.pendingTimersAfterTeardown = scheduler.pendingCount();
    return report;
}

} // namespace zentrova::bench
