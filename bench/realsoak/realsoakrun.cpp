#include "bench/realsoak/realsoakrun.h"

#include "audio/callannouncer.h"
#include "bench/realsoak/countingscheduler.h"
#include "bench/soak/soakrun.h"
#include "bench/support/eventloop.h"
#include "bench/support/soakfakes.h"
#include "common/qtscheduler.h"
#include "common/tlsconfig.h"
#include "core/livecallhandling.h"
#include "core/panelapp.h"
#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "core/qthttptransport.h"
#include "core/statusstore.h"
#include "feed/broadcastservice.h"
#include "feed/callfeed.h"
#include "feed/qtwebsocketfactory.h"
#include "tests/support/memorykeyvaluestore.h"
#include "tools/sim/simserver.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace zentrova::bench {

namespace {

const QString appKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString deviceToken = QStringLiteral("demo-painel-42");
constexpr qint64 speakingMs = 20;       // shorter than the gap between calls: no backlog
constexpr qint64 shownWithinMs = 10000; // generous: the machine is shared
constexpr qint64 lineBackWithinMs = 60000;
// After a refusal the panel must stay down; a client that ignored it would be back within
// its one-second back-off.
constexpr qint64 refusalWatchMs = 3000;

QString label(qint64 n) {
    // Consecutive labels always differ, so the current call tells which call arrived.
    static const char *prefixes[] = {"A", "P", "PR", "CX", "Exame-"};
    return QString::fromLatin1(prefixes[n % 5]) + QString::number(n % 1000).rightJustified(3, '0');
}

enum class Loss {
    Close4000,     // reconnect at once, TLS only
    Drop,          // the TCP stream is aborted: no close frame
    Refused,       // 4001-4099: the panel must not come back by itself; then "Recarregar"
    Close4100,     // reconnect after the back-off
    Close4200,     // reconnect at once
    Silent,        // pings go unanswered until the client gives the line up
    Close1000,     // normal closure
    ErrorAndClose, // pusher:error with a 42xx code, then the close
    Close1001,     // going away
};
constexpr int lossKinds = 9;

const char *lossName(Loss loss) {
    switch (loss) {
    case Loss::Close4000:
        return "close_4000";
    case Loss::Drop:
        return "drop";
    case Loss::Refused:
        return "refused_4001_4099";
    case Loss::Close4100:
        return "close_4100_4199";
    case Loss::Close4200:
        return "close_4200_4299";
    case Loss::Silent:
        return "silent_line";
    case Loss::Close1000:
        return "close_1000";
    case Loss::ErrorAndClose:
        return "pusher_error_and_close_4200_4299";
    case Loss::Close1001:
        return "close_1001";
    }
    return "";
}

class RealSoak {
public:
    explicit RealSoak(const RealSoakOptions &options)
        : m_options(options)
        , m_http(m_scheduler, tlsConfiguration(options.caPem))
        , m_sockets(m_scheduler, options.caPem) {}

    RealSoakReport run();

private:
    bool startPanel();
    bool lineUp() const;
    void call();
    void statusUpdate(const QString &name);
    void loseLine();
    void sample();
    void finish();

    const RealSoakOptions m_options;
    RealSoakReport m_report;
    sim::SimServer m_server;
    QString m_channel;
    QtScheduler m_qtScheduler;
    CountingScheduler m_scheduler{m_qtScheduler};
    QtHttpTransport m_http;
    QtWebSocketFactory m_sockets;
    QuietNetworkMonitor m_network;
    TimedSpeechEngine m_speech{m_scheduler, speakingMs};
    qint64 m_voices = 0;
    test::MemoryKeyValueStore m_storage;
    std::unique_ptr<PanelApp> m_app;
    LiveCallHandling *m_live = nullptr; // of the current session
    QString m_lastShown;

    QElapsedTimer m_wall;
    QTimer m_sampler;
    bool m_warm = false;
};

bool RealSoak::startPanel() {
    sim::SimOptions options;
    options.appKey = appKey;
    options.demoToken = deviceToken;
    options.certPem = m_options.certPem;
    options.keyPem = m_options.keyPem;
    options.activityTimeoutS = m_options.activityTimeoutS;
    if (!m_server.start(options)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(m_server.errorString()));
        return false;
    }
    m_channel = m_server.demoChannel();
    QObject::connect(&m_server, &sim::SimServer::socketOpened,
                     [this] { ++m_report.socketsOpened; });

    BroadcastSettings settings;
    settings.key = appKey;
    settings.wsHost = QStringLiteral("localhost");
    settings.wssPort = m_server.port();
    m_storage.values.insert(QStringLiteral("device_token"), deviceToken);
    m_app = std::make_unique<PanelApp>(PanelSession::Deps{
        m_scheduler, m_http, m_storage,
        QStringLiteral("https://localhost:%1/api").arg(m_server.port()),
        [this, settings](PanelSession &session) {
            auto live = std::make_unique<LiveCallHandling>(
                m_scheduler, session.controller(), session.statusStore(),
                std::make_unique<BroadcastService>(m_scheduler, m_sockets, m_network, settings),
                std::make_unique<CallAnnouncer>(
                    m_scheduler,
                    [this]() -> std::unique_ptr<AudioOutput> {
                        return std::make_unique<CountingAudioOutput>(m_scheduler, &m_voices);
                    },
                    &m_speech),
                nullptr);
            m_live = live.get();
            session.addActivity(std::move(live));
        }});
    QObject::connect(m_app.get(), &PanelApp::hasErrorChanged, [this] {
        if (m_app->hasError())
            ++m_report.panelErrors;
    });
    return waitFor([this] { return lineUp(); }, 30000);
}

bool RealSoak::lineUp() const {
    if (!m_app || m_app->hasError() || !m_live || !m_live->broadcast().created() ||
        m_app->controller()->screen() != PanelController::PanelScreen)
        return false;
    const ChannelSubscription *channel = m_live->broadcast().feed().find(m_channel);
    return channel && channel->subscribed() &&
           m_live->broadcast().connection().state() == ConnectionState::Connected;
}

void RealSoak::call() {
    const qint64 n = m_report.callsSent;
    const QString name = label(n);
    const QJsonObject ticket{
        {"label", name},
        {"service", n % 3 ? QStringLiteral("Atendimento Geral") : QStringLiteral("Emissão de RG")},
        {"window", QStringLiteral("Guichê %1").arg(n % 12 + 1)},
        {"status", "called"},
        {"priority_weight", n % 4 == 0 ? 10 : 0}};
    m_server.sendCall(m_channel, ticket);
    ++m_report.callsSent;
    const bool shown = waitFor(
        [&] {
            const auto &current = m_app->controller()->currentTicketObject();
            return current && current->value(QLatin1String("label")).toString() == name;
        },
        shownWithinMs);
    if (!shown) {
        ++m_report.callsMissed;
        return;
    }
    ++m_report.callsShown;
    m_lastShown = name;
    if (n % m_options.callsPerStatusUpdate == m_options.callsPerStatusUpdate - 1)
        statusUpdate(name);
}

void RealSoak::statusUpdate(const QString &name) {
    static const char *statuses[] = {"serving", "done", "skipped"};
    const QString status = QString::fromLatin1(statuses[m_report.statusUpdatesSent % 3]);
    m_server.sendStatusUpdate(m_channel, name, status);
    ++m_report.statusUpdatesSent;
    const bool applied = waitFor(
        [&] {
            for (const QJsonObject &ticket : m_app->controller()->ticketObjects()) {
                if (ticket.value(QLatin1String("label")).toString() == name)
                    return ticket.value(QLatin1String("status")).toString() == status;
            }
            return false;
        },
        shownWithinMs);
    if (!applied)
        ++m_report.statusUpdatesMissed;
}

void RealSoak::loseLine() {
    // The last call's sentence goes out first: a restart would discard it unspoken.
    waitFor([this] { return m_speech.sentences() >= m_report.callsShown; }, 5000);

    const auto loss = Loss(m_report.reconnections % lossKinds);
    const int round = m_report.reconnections / lossKinds;
    ++m_report.reconnections;
    const QString kind = QString::fromLatin1(lossName(loss));
    m_report.reconnectionsByKind.insert(kind, m_report.reconnectionsByKind.value(kind).toInt() + 1);
    const int opened = m_report.socketsOpened;
    const auto reopened = [&] { return m_report.socketsOpened > opened && lineUp(); };

    switch (loss) {
    case Loss::Close4000:
        m_server.closeAll(4000);
        break;
    case Loss::Drop:
        m_server.dropAll();
        break;
    case Loss::Refused: {
        m_server.closeAll(4001 + (round * 41) % 99);
        BroadcastConnection &connection = m_live->broadcast().connection();
        const bool down = waitFor(
            [&] { return connection.state() == ConnectionState::Disconnected; }, shownWithinMs);
        pause(refusalWatchMs);
        if (!down || m_report.socketsOpened != opened ||
            connection.state() != ConnectionState::Disconnected ||
            m_app->statusStore()->status() != QLatin1String("offline"))
            ++m_report.refusalViolations;
        m_app->restart();
        ++m_report.restarts;
        break;
    }
    case Loss::Close4100:
        m_server.closeAll(4100 + (round * 37) % 100);
        break;
    case Loss::Close4200:
        m_server.closeAll(4200 + (round * 53) % 100);
        break;
    case Loss::Silent:
        m_server.setSilent(true);
        // The activity time-out, then the client's 30 s wait for the pong.
        waitFor([&] { return m_report.socketsOpened > opened; },
                m_options.activityTimeoutS * 1000 + 60000);
        m_server.setSilent(false);
        break;
    case Loss::Close1000:
        m_server.closeAll(1000);
        break;
    case Loss::ErrorAndClose: {
        const int code = 4200 + (round * 31) % 100;
        m_server.sendRaw(QStringLiteral("{\"event\":\"pusher:error\",\"data\":{\"code\":%1,"
                                        "\"message\":\"Generic reconnect\"}}")
                             .arg(code));
        m_server.closeAll(code);
        break;
    }
    case Loss::Close1001:
        m_server.closeAll(1001);
        break;
    }
    if (!waitFor(reopened, lineBackWithinMs))
        ++m_report.reconnectFailures;
}

void RealSoak::sample() {
    // The simulator keeps every client frame; it shares the process, so it is emptied here.
    m_server.clearReceivedFrames();
    const qint64 rss = residentKb();
    const qint64 heap = heapInUseBytes();
    if (!m_warm) {
        if (m_wall.elapsed() < qint64(m_report.warmUpS) * 1000)
            return;
        m_warm = true;
        m_report.rssWarmKb = m_report.rssMinKb = m_report.rssMaxKb = rss;
        m_report.heapWarmBytes = m_report.heapMinBytes = m_report.heapMaxBytes = heap;
    }
    ++m_report.samplesAfterWarmUp;
    m_report.rssMinKb = std::min(m_report.rssMinKb, rss);
    m_report.rssMaxKb = std::max(m_report.rssMaxKb, rss);
    m_report.heapMinBytes = std::min(m_report.heapMinBytes, heap);
    m_report.heapMaxBytes = std::max(m_report.heapMaxBytes, heap);
    if (m_report.samplesAfterWarmUp % 60 == 0)
        std::fprintf(stderr, "realsoak: %llds, %lld calls, %d reconnections, rss %lld kB\n",
                     qint64(m_wall.elapsed() / 1000), m_report.callsSent, m_report.reconnections,
                     rss);
}

void RealSoak::finish() {
    waitFor([this] { return lineUp(); }, lineBackWithinMs);
    // The card clears by itself after the last call.
    m_report.cardCleared =
        waitFor([this] { return !m_app->controller()->currentTicketObject().has_value(); },
                LiveCallHandling::clearAfterMs + 5000);
    waitFor([this] { return m_speech.sentences() >= m_report.callsShown; }, 5000);
    // A frame from the server restarts the activity timer and ends any line test in progress,
    // so the count below sees the idle state rather than a ping awaiting its pong.
    if (!m_lastShown.isEmpty()) {
        m_server.sendStatusUpdate(m_channel, m_lastShown, QStringLiteral("done"));
        ++m_report.statusUpdatesSent;
    }
    pause(300);
    m_sampler.stop();
    sample();
    m_report.rssEndKb = residentKb();
    m_report.heapEndBytes = heapInUseBytes();

    if (m_live && m_live->broadcast().created()) {
        CallFeed &feed = m_live->broadcast().feed();
        BroadcastConnection &connection = m_live->broadcast().connection();
        m_report.channels = feed.channelCount();
        m_report.handlers = feed.handlerCount();
        m_report.listeners = connection.listenerCount();
        m_report.sockets = connection.socketCount();
    }
    m_report.pendingTimers = m_scheduler.pendingCount();
    m_report.serverSockets = m_server.socketCount();
    m_report.sentences = m_speech.sentences();
    m_report.interruptions = m_speech.interruptions();
    m_report.voices = m_voices;

    m_app.reset();
    m_live = nullptr;
    waitFor([this] { return m_server.socketCount() == 0; }, 5000);
    pause(500);
    m_report.pendingTimersAfterTeardown = m_scheduler.pendingCount();
    m_report.serverSocketsAfterTeardown = m_server.socketCount();
}

RealSoakReport RealSoak::run() {
    m_wall.start();
    const qint64 totalMs = qint64(m_options.seconds) * 1000;
    m_report.warmUpS = int(std::min<qint64>(60, m_options.seconds / 10));
    m_sampler.setInterval(1000);
    QObject::connect(&m_sampler, &QTimer::timeout, [this] { sample(); });
    m_sampler.start();

    m_report.started = startPanel();
    if (!m_report.started) {
        m_report.wallMs = m_wall.elapsed();
        return m_report;
    }
    // Room at the end for the card to clear, and no loss of the line started that could not end
    // before then (a silent line takes over half a minute).
    const qint64 trafficEndMs = totalMs - (LiveCallHandling::clearAfterMs + 3000);
    const auto lossFits = [&] {
        const bool silent = Loss(m_report.reconnections % lossKinds) == Loss::Silent;
        const qint64 needMs = silent ? m_options.activityTimeoutS * 1000 + 45000 : 10000;
        return m_wall.elapsed() + needMs < trafficEndMs;
    };
    qint64 nextLossMs = m_wall.elapsed() + m_options.disruptEveryMs;
    while (m_wall.elapsed() < trafficEndMs) {
        if (!lineUp()) {
            if (!waitFor([this] { return lineUp(); }, lineBackWithinMs))
                ++m_report.reconnectFailures;
            continue;
        }
        if (m_wall.elapsed() >= nextLossMs && lossFits()) {
            loseLine();
            nextLossMs = m_wall.elapsed() + m_options.disruptEveryMs;
            continue;
        }
        call();
        pause(m_options.callGapMs);
    }
    finish();
    m_report.wallMs = m_wall.elapsed();
    return m_report;
}

} // namespace

bool RealSoakReport::memoryWithinNoise() const {
    return samplesAfterWarmUp > 0 && rssEndKb - rssWarmKb <= rssGrowthLimitKb &&
           heapEndBytes - heapWarmBytes <= heapGrowthLimitBytes;
}

bool RealSoakReport::clean() const {
    return started && callsSent > 0 && callsMissed == 0 && callsShown == callsSent &&
           sentences == callsShown && interruptions == 0 && statusUpdatesMissed == 0 &&
           reconnectFailures == 0 && refusalViolations == 0 && panelErrors == 0 && cardCleared &&
           memoryWithinNoise() && channels == 1 && handlers == expectedHandlers &&
           listeners == expectedListeners && pendingTimers == expectedPendingTimers &&
           sockets == 1 && serverSockets == 1 && pendingTimersAfterTeardown == 0 &&
           serverSocketsAfterTeardown == 0;
}

QJsonObject RealSoakReport::toJson() const {
    return QJsonObject{
        {"started", started},
        {"wall_s", double(wallMs) / 1000.0},
        {"calls_sent", double(callsSent)},
        {"calls_shown", double(callsShown)},
        {"missed", double(callsMissed)},
        {"sentences", double(sentences)},
        {"sentences_cut_short", interruptions},
        {"chime_voices", double(voices)},
        {"status_updates", double(statusUpdatesSent)},
        {"status_updates_missed", double(statusUpdatesMissed)},
        {"reconnections", reconnections},
        {"reconnections_by_kind", reconnectionsByKind},
        {"reconnect_failures", reconnectFailures},
        {"refusal_violations", refusalViolations},
        {"restarts", restarts},
        {"sockets_opened", socketsOpened},
        {"panel_errors", panelErrors},
        {"warmup_s", warmUpS},
        {"memory_samples_after_warmup", samplesAfterWarmUp},
        {"rss_warm_kb", double(rssWarmKb)},
        {"rss_end_kb", double(rssEndKb)},
        {"rss_growth_kb", double(rssEndKb - rssWarmKb)},
        {"rss_min_kb", double(rssMinKb)},
        {"rss_max_kb", double(rssMaxKb)},
        {"rss_growth_limit_kb", double(rssGrowthLimitKb)},
        {"heap_warm_bytes", double(heapWarmBytes)},
        {"heap_end_bytes", double(heapEndBytes)},
        {"heap_growth_bytes", double(heapEndBytes - heapWarmBytes)},
        {"heap_min_bytes", double(heapMinBytes)},
        {"heap_max_bytes", double(heapMaxBytes)},
        {"heap_growth_limit_bytes", double(heapGrowthLimitBytes)},
        {"card_cleared", cardCleared},
        {"channels_left", channels},
        {"handlers_left", handlers},
        {"listeners_left", listeners},
        {"timers_armed_idle", pendingTimers},
        {"timers_expected_idle", expectedPendingTimers},
        {"sockets_held", sockets},
        {"server_sockets", serverSockets},
        {"timers_left_after_teardown", pendingTimersAfterTeardown},
        {"server_sockets_after_teardown", serverSocketsAfterTeardown},
        {"clean", clean()},
    };
}

RealSoakReport runRealSoak(const RealSoakOptions &options) {
    RealSoak soak(options);
    return soak.run();
}

} // namespace zentrova::bench
