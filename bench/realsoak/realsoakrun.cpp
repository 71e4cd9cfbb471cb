#include "bench/realsoak/realsoakrun.h"

#include "audio/callannouncer.h"
#include "bench/realsoak/countingscheduler.h"
#include "bench/realsoak/linerelay.h"
#include "common/qtscheduler.h"
#include "common/tlsconfig.h"
#include "core/devicetokenstore.h"
#include "core/panelapp.h"
#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "core/qthttptransport.h"
#include "core/records.h"
#include "core/statusstore.h"
#include "feed/broadcastservice.h"
#include "feed/callfeed.h"
#include "feed/qtwebsocketfactory.h"
#include "live/livecallhandling.h"
#include "live/livewiring.h"
#include "testing/eventloop.h"
#include "testing/memorykeyvaluestore.h"
#include "testing/soak/soakrun.h"
#include "testing/soakfakes.h"
#include "tools/sim/simserver.h"

#include "feed/websocket.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zentrova::bench {

namespace {

const QString appKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString deviceToken = sim::kDemoToken;
constexpr qint64 speakingMs = 20;       // shorter than the gap between calls: no backlog
constexpr qint64 shownWithinMs = 10000; // generous: the machine is shared
constexpr qint64 lineBackWithinMs = 60000;
// A speech or sound fault must be mended within this; the slowest, a hung sentence, is stopped
// after SpeechQueue::speakingBoundMs (about 11 s for these sentences) and the engine rebuilt.
constexpr qint64 recoveredWithinMs = 30000;
// The ping delay learnt from a dead socket is half its lifetime as the panel counts it, from
// the WebSocket's opening to the end of the wait for its close; the relay counts from the TCP
// connection to the drop, a little longer. The ping comes once the learnt delay of silence has
// passed, plus the time to send it on a shared machine.
constexpr qint64 learntSlackMs = 1000;
constexpr qint64 pingEarlyMs = 250, pingLateMs = 2000;

QString label(qint64 n) {
    // Consecutive labels always differ, so the current call tells which call arrived.
    static const char *prefixes[] = {"A", "P", "PR", "CX", "Exame-"};
    return QString::fromLatin1(prefixes[n % 5]) + QString::number(n % 1000).rightJustified(3, '0');
}

// One cycle of disruptions, in this order; faults of the speech service and the sound output
// lie between losses of the line.
enum class Loss {
    Close4000,     // reconnect at once, TLS only
    SpeechError,   // the speech service fails in a sentence and refuses everything after it
    Drop,          // the TCP stream is aborted: no close frame
    Refused,       // 4001-4099 or 4300 and up: down for the refusal wait, then back by itself
    OutputClosed,  // the sound server drops the audio output
    Close4100,     // reconnect after the back-off
    Close4200,     // reconnect at once
    SpeechHang,    // the speech service starts a sentence and never ends it
    Silent,        // pings go unanswered until the client gives the line up
    Close1000,     // normal closure
    DeadLine,      // nothing crosses either way and TCP stays open
    ErrorAndClose, // pusher:error with a 42xx code, then the close
    Close1001,     // going away
};
constexpr int lossKinds = 13;

bool isDeviceFault(Loss loss) {
    return loss == Loss::SpeechError || loss == Loss::SpeechHang || loss == Loss::OutputClosed;
}

const char *lossName(Loss loss) {
    switch (loss) {
    case Loss::Close4000:
        return "close_4000";
    case Loss::SpeechError:
        return "speech_error";
    case Loss::Drop:
        return "drop";
    case Loss::Refused:
        return "refused_then_retry";
    case Loss::OutputClosed:
        return "audio_output_closed";
    case Loss::Close4100:
        return "close_4100_4199";
    case Loss::Close4200:
        return "close_4200_4299";
    case Loss::SpeechHang:
        return "speech_hang";
    case Loss::Silent:
        return "silent_line";
    case Loss::Close1000:
        return "close_1000";
    case Loss::DeadLine:
        return "dead_line";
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
    struct Fault {
        Loss kind;
        qint64 injectedMs;
        int rebuilds;
        int outputsOpened;
    };
    struct Sentence {
        QString text;
        bool required; // not shown while a fault was being mended
    };

    bool startPanel();
    bool lineUp() const;
    void call();
    void statusUpdate(const QString &name);
    void disrupt();
    void loseLine(Loss loss);
    void deadLine(int opened);
    void refusal(int round, int opened);
    void injectFault(Loss loss);
    void watchFault();
    void checkSpeech();
    void sample();
    void finish();

    const RealSoakOptions m_options;
    RealSoakReport m_report;
    sim::SimServer m_server;
    LineRelay m_relay;
    QString m_channel;
    QtScheduler m_qtScheduler;
    CountingScheduler m_scheduler{m_qtScheduler};
    QtHttpTransport m_http;
    QtWebSocketFactory m_sockets;
    QuietNetworkMonitor m_network;
    TimedSpeechEngine m_speech{m_scheduler, speakingMs};
    qint64 m_voices = 0;
    int m_outputsOpened = 0;
    CountingAudioOutput *m_output = nullptr; // the one in use, if any
    test::MemoryKeyValueStore m_storage;
    std::unique_ptr<PanelApp> m_app;
    LiveCallHandling *m_live = nullptr; // of the current session
    QString m_lastShown;
    int m_disruptions = 0;
    std::optional<Fault> m_fault;            // injected and not yet mended
    std::vector<Sentence> m_sentencesToHear; // of the calls shown since the last check
    qint64 m_lastSocketOpenedMs = 0;
    int m_pings = 0;
    qint64 m_lastPingSilenceMs = -1; // before the last ping the simulator received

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
    if (!m_relay.start(m_server.port())) {
        std::fprintf(stderr, "relay: cannot listen\n");
        return false;
    }
    QObject::connect(&m_server, &sim::SimServer::socketOpened, [this] {
        ++m_report.socketsOpened;
        m_lastSocketOpenedMs = m_wall.elapsed();
    });
    QObject::connect(&m_server, &sim::SimServer::frameReceived, [this](const QString &frame) {
        if (!frame.contains(QLatin1String("\"pusher:ping\"")))
            return;
        ++m_pings;
        m_lastPingSilenceMs = m_relay.nowMs() - m_relay.lastServerBytesMs();
    });

    BroadcastSettings settings;
    settings.key = appKey;
    settings.wsHost = QStringLiteral("localhost");
    settings.wssPort = m_relay.port(); // the REST requests go to the simulator directly
    settings.refusalRetryMs = m_options.refusalRetryMs;
    settings.maxRefusalRetryMs = m_options.refusalRetryMs;
    m_storage.values.insert(DeviceTokenStore::kKey, deviceToken);
    m_app = std::make_unique<PanelApp>(PanelSession::Deps{
        m_scheduler, m_http, m_storage,
        QStringLiteral("https://localhost:%1/api").arg(m_server.port()),
        liveActivities(LiveWiring{.scheduler = m_scheduler,
                                  .sockets = m_sockets,
                                  .network = m_network,
                                  .settings = settings,
                                  .audioOutputs = [this]() -> std::unique_ptr<AudioOutput> {
                                      ++m_outputsOpened;
                                      return std::make_unique<CountingAudioOutput>(
                                          m_scheduler, &m_voices, &m_output);
                                  },
                                  .speech = &m_speech,
                                  .made = [this](LiveCallHandling &live) { m_live = &live; }})});
    QObject::connect(m_app.get(), &PanelApp::hasErrorChanged, [this] {
        if (m_app->hasError())
            ++m_report.panelErrors;
    });
    return waitFor([this] { return lineUp(); }, 30000);
}

bool RealSoak::lineUp() const {
    if (!m_app || m_app->hasError() || !m_live || !m_live->broadcast().started() ||
        m_app->controller()->screen() != PanelController::PanelScreen)
        return false;
    const ChannelSubscription *channel = m_live->broadcast().feed()->find(m_channel);
    return channel && channel->state() == ChannelState::Subscribed &&
           m_live->broadcast().connection()->state() == ConnectionState::Connected;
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
    const bool required = !m_fault;
    const qint64 voices = m_voices;
    m_server.sendCall(m_channel, ticket);
    ++m_report.callsSent;
    const bool shown = waitFor(
        [&] {
            const auto &current = m_app->controller()->calls()->currentTicket();
            return current && current->label == name;
        },
        shownWithinMs);
    if (!shown) {
        ++m_report.callsMissed;
        return;
    }
    ++m_report.callsShown;
    m_lastShown = name;
    // The chime is scheduled as the call is shown; a skipped one never comes.
    const bool chimed = waitFor([&] { return m_voices > voices; }, required ? 1000 : 200);
    if (required && !chimed)
        ++m_report.unchimed;
    if (!required) {
        ++m_report.callsDuringFaults;
        m_report.faultCallsChimed += chimed ? 1 : 0;
    }
    m_sentencesToHear.push_back(
        {CallAnnouncer::sentence(name, ticket.value(QLatin1String("window")).toString()),
         required});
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
            for (const Ticket &ticket : m_app->controller()->calls()->list()) {
                if (ticket.label == name)
                    return ticket.status == records::ticketStatus(status);
            }
            return false;
        },
        shownWithinMs);
    if (!applied)
        ++m_report.statusUpdatesMissed;
}

void RealSoak::checkSpeech() {
    // Every sentence owed is out before the check, and so is the last one queued, which follows
    // any backlog a fault left; sentences of calls shown during a fault may have been dropped.
    waitFor(
        [this] {
            return std::all_of(m_sentencesToHear.begin(), m_sentencesToHear.end(),
                               [this](const Sentence &s) {
                                   return !s.required || m_speech.wasSpoken(s.text);
                               }) &&
                   (m_sentencesToHear.empty() || m_speech.wasSpoken(m_sentencesToHear.back().text));
        },
        10000);
    for (const Sentence &sentence : m_sentencesToHear) {
        const bool spoken = m_speech.wasSpoken(sentence.text);
        if (sentence.required && !spoken)
            ++m_report.unspoken;
        if (!sentence.required && spoken)
            ++m_report.faultCallsSpoken;
    }
    m_sentencesToHear.clear();
    m_speech.takeSpoken();
}

void RealSoak::disrupt() {
    checkSpeech();
    const auto loss = Loss(m_disruptions % lossKinds);
    ++m_disruptions;
    if (isDeviceFault(loss))
        injectFault(loss);
    else
        loseLine(loss);
}

void RealSoak::injectFault(Loss loss) {
    const QString kind = QString::fromLatin1(lossName(loss));
    m_report.faultsByKind.insert(kind, m_report.faultsByKind.value(kind).toInt() + 1);
    m_fault = Fault{loss, m_wall.elapsed(), m_speech.rebuilds(), m_outputsOpened};
    switch (loss) {
    case Loss::SpeechError:
        m_speech.failNextSentence(TimedSpeechEngine::Fault::Error);
        break;
    case Loss::SpeechHang:
        m_speech.failNextSentence(TimedSpeechEngine::Fault::Hang);
        break;
    case Loss::OutputClosed:
        if (m_output)
            m_output->close();
        break;
    default:
        break;
    }
}

void RealSoak::watchFault() {
    if (!m_fault)
        return;
    const bool mended = m_fault->kind == Loss::OutputClosed
                            ? m_outputsOpened > m_fault->outputsOpened && m_output &&
                                  m_output->state() == AudioOutput::State::Running
                            : !m_speech.faulty() && m_speech.rebuilds() > m_fault->rebuilds;
    const qint64 took = m_wall.elapsed() - m_fault->injectedMs;
    if (mended) {
        const QString kind = QString::fromLatin1(lossName(m_fault->kind));
        m_report.recoveryMsMaxByKind.insert(
            kind, double(std::max<qint64>(
                      qint64(m_report.recoveryMsMaxByKind.value(kind).toDouble(-1)), took)));
        m_fault.reset();
    } else if (took > recoveredWithinMs) {
        ++m_report.recoveryFailures;
        m_fault.reset();
    }
}

void RealSoak::loseLine(Loss loss) {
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
    case Loss::Refused:
        refusal(round, opened);
        break;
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
    case Loss::DeadLine:
        deadLine(opened);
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
    case Loss::SpeechError:
    case Loss::SpeechHang:
    case Loss::OutputClosed:
        break;
    }
    if (!waitFor(reopened, lineBackWithinMs))
        ++m_report.reconnectFailures;
}

void RealSoak::refusal(int round, int opened) {
    const int code = round % 2 ? 4300 + (round * 41) % 700 : 4001 + (round * 41) % 99;
    const qint64 refusedMs = m_wall.elapsed();
    m_server.closeAll(code);
    BroadcastConnection &connection = *m_live->broadcast().connection();
    const bool down =
        waitFor([&] { return connection.state() == ConnectionState::Disconnected; }, shownWithinMs);
    // Still down and "offline" just before the wait is over; nothing opened meanwhile.
    pause(std::max<qint64>(0, refusedMs + m_options.refusalRetryMs - 300 - m_wall.elapsed()));
    bool violated = !down || m_report.socketsOpened != opened ||
                    connection.state() != ConnectionState::Disconnected ||
                    m_app->statusStore()->status() != ConnectionStatus::Offline;
    // Then back by itself, no earlier than the wait after the refusal.
    if (waitFor([&] { return m_report.socketsOpened > opened; },
                m_options.refusalRetryMs + lineBackWithinMs)) {
        const qint64 downMs = m_lastSocketOpenedMs - refusedMs;
        violated = violated || downMs < m_options.refusalRetryMs;
        ++m_report.refusalRetries;
        m_report.refusalDownMsMin =
            m_report.refusalDownMsMin < 0 ? downMs : std::min(m_report.refusalDownMsMin, downMs);
        m_report.refusalDownMsMax = std::max(m_report.refusalDownMsMax, downMs);
    }
    if (violated)
        ++m_report.refusalViolations;
}

void RealSoak::deadLine(int opened) {
    // The line that replaces the dead one is offered the longest activity time-out: only what
    // the panel learnt from the dead socket can make it ping sooner.
    m_server.setActivityTimeout(120);
    m_relay.freeze();
    // The activity time-out, the 30 s wait for the pong, then the wait for the close's answer.
    const bool replaced = waitFor(
        [&] { return m_relay.frozenOpen() == 0 && m_report.socketsOpened > opened && lineUp(); },
        m_options.activityTimeoutS * 1000 + 30000 + WebSocket::closeWaitMs + 30000);
    m_server.setActivityTimeout(m_options.activityTimeoutS);
    QJsonObject entry{{"replaced", replaced}};
    bool violated = !replaced;
    if (replaced) {
        const qint64 lifetime = m_relay.lastFrozenLifetimeMs();
        const BroadcastConnection &connection = *m_live->broadcast().connection();
        const std::optional<qint64> learnt = connection.pingDelayMs();
        const qint64 expected = std::max(lifetime / 2, connection.settings().minPingDelayMs);
        entry.insert("dead_socket_lifetime_ms", double(lifetime));
        entry.insert("learnt_ping_delay_ms", learnt ? double(*learnt) : -1.0);
        violated = !learnt || std::abs(*learnt - expected) > learntSlackMs;
        // No calls now: the first ping on the new line tells the activity time-out in effect.
        const int pings = m_pings;
        const qint64 waitMs = (learnt ? *learnt : expected) + 10000;
        if (waitFor([&] { return m_pings > pings; }, waitMs)) {
            entry.insert("silence_before_ping_ms", double(m_lastPingSilenceMs));
            violated = violated || !learnt || m_lastPingSilenceMs < *learnt - pingEarlyMs ||
                       m_lastPingSilenceMs > *learnt + pingLateMs;
        } else {
            entry.insert("silence_before_ping_ms", -1.0);
            violated = true;
        }
    }
    m_report.deadLines.append(entry);
    if (violated)
        ++m_report.deadLineViolations;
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
        waitFor([this] { return !m_app->controller()->calls()->currentTicket().has_value(); },
                LiveCallHandling::clearAfterMs + 5000);
    checkSpeech();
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

    if (m_live && m_live->broadcast().started()) {
        CallFeed &feed = *m_live->broadcast().feed();
        BroadcastConnection &connection = *m_live->broadcast().connection();
        m_report.channels = feed.channelCount();
        m_report.handlers = feed.handlerCount();
        m_report.listeners = connection.listenerCount();
        m_report.sockets = connection.socketCount();
    }
    m_report.pendingTimers = m_scheduler.pendingCount();
    m_report.serverSockets = m_server.socketCount();
    m_report.sentences = m_speech.sentences();
    m_report.sentencesSpoken = m_speech.spoken();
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
    // Room at the end for the card to clear, and no disruption started that could not end
    // before then (a silent line takes over half a minute, a dead line over a minute).
    const qint64 trafficEndMs = totalMs - (LiveCallHandling::clearAfterMs + 3000);
    const auto lossFits = [&] {
        const qint64 activityMs = m_options.activityTimeoutS * 1000;
        qint64 needMs = 10000;
        switch (Loss(m_disruptions % lossKinds)) {
        case Loss::Silent:
            needMs = activityMs + 45000;
            break;
        case Loss::DeadLine:
            needMs = activityMs + 30000 + WebSocket::closeWaitMs + 60000;
            break;
        case Loss::SpeechError:
        case Loss::SpeechHang:
        case Loss::OutputClosed:
            needMs = recoveredWithinMs + 5000;
            break;
        default:
            break;
        }
        return m_wall.elapsed() + needMs < trafficEndMs;
    };
    qint64 nextLossMs = m_wall.elapsed() + m_options.disruptEveryMs;
    while (m_wall.elapsed() < trafficEndMs) {
        if (!lineUp()) {
            if (!waitFor([this] { return lineUp(); }, lineBackWithinMs))
                ++m_report.reconnectFailures;
            continue;
        }
        watchFault();
        // A fault is mended, or found unmended, before the next disruption.
        if (!m_fault && m_wall.elapsed() >= nextLossMs && lossFits()) {
            disrupt();
            nextLossMs = m_wall.elapsed() + m_options.disruptEveryMs;
            continue;
        }
        call();
        pause(m_options.callGapMs);
    }
    watchFault();
    for (int i = 0; i < lossKinds; ++i) {
        const QString kind = QString::fromLatin1(lossName(Loss(i)));
        if (!m_report.reconnectionsByKind.contains(kind) && !m_report.faultsByKind.contains(kind))
            m_report.kindsNotRun.append(kind);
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
           unchimed == 0 && unspoken == 0 && interruptions == 0 && statusUpdatesMissed == 0 &&
           reconnectFailures == 0 && refusalViolations == 0 && deadLineViolations == 0 &&
           recoveryFailures == 0 && kindsNotRun.isEmpty() && panelErrors == 0 && cardCleared &&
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
        {"unchimed", double(unchimed)},
        {"unspoken", double(unspoken)},
        {"sentences", double(sentences)},
        {"sentences_spoken", double(sentencesSpoken)},
        {"sentences_cut_short", interruptions},
        {"chime_voices", double(voices)},
        {"calls_during_faults", double(callsDuringFaults)},
        {"fault_calls_chimed", double(faultCallsChimed)},
        {"fault_calls_spoken", double(faultCallsSpoken)},
        {"status_updates", double(statusUpdatesSent)},
        {"status_updates_missed", double(statusUpdatesMissed)},
        {"reconnections", reconnections},
        {"reconnections_by_kind", reconnectionsByKind},
        {"reconnect_failures", reconnectFailures},
        {"refusal_retries", refusalRetries},
        {"refusal_down_ms_min", double(refusalDownMsMin)},
        {"refusal_down_ms_max", double(refusalDownMsMax)},
        {"refusal_violations", refusalViolations},
        {"dead_lines", deadLines},
        {"dead_line_violations", deadLineViolations},
        {"faults_by_kind", faultsByKind},
        {"recovery_ms_max_by_kind", recoveryMsMaxByKind},
        {"recovery_failures", recoveryFailures},
        {"kinds_not_run", QJsonArray::fromStringList(kindsNotRun)},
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
