// Throughput of the live path on a fake transport, in frames per second of wall time:
// decoding alone, decoding and dispatch through BroadcastConnection + CallFeed to a counting
// handler, and the whole path through the live call handling, controller and announcer.
// Prints one JSON object. Usage: zentrova-bench-throughput [frames]
#include "audio/callannouncer.h"
#include "core/devicetokenstore.h"
#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "feed/broadcastservice.h"
#include "feed/callfeed.h"
#include "feed/pusherprotocol.h"
#include "live/livecallhandling.h"
#include "live/livewiring.h"
#include "testing/manualscheduler.h"
#include "testing/memorykeyvaluestore.h"
#include "testing/soakfakes.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>

using namespace zentrova;
using namespace zentrova::bench;

namespace {

const QString channel = QStringLiteral("panel.42");

// The ticket is serialized first and goes into the frame as a string, so the decoder meets JSON
// text inside JSON. Frame 13 carries A013, Guichê 2 and weight 1.
QString callFrame(int n) {
    const QJsonObject ticket{
        {"label", QStringLiteral("A%1").arg(n % 1000, 3, 10, QLatin1Char('0'))},
        {"service", "Emissão de RG"},
        {"window", QStringLiteral("Guichê %1").arg(n % 12 + 1)},
        {"status", "waiting"},
        {"priority_weight", n % 4}};
    const QString data = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"ticket", ticket}}).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"event", "TicketCalled"}, {"channel", channel}, {"data", data}})
            .toJson(QJsonDocument::Compact));
}

// Wall time of one run of body, on the steady clock so that a change of the system time cannot
// distort it.
template <typename F> double seconds(F &&body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Moves virtual time on in at most 100 steps of 100 ms, 10 s in all, testing ready before each
// step. It returns either way, without telling which.
void settle(ManualScheduler &scheduler, const std::function<bool()> &ready) {
    for (int i = 0; i < 100 && !ready(); ++i)
        scheduler.advance(100);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int frames = app.arguments().size() > 1 ? app.arguments().at(1).toInt() : 200000;
    // Built before any clock starts, so writing the JSON is not measured; the three runs cycle
    // through these 1000 frames.
    QStringList corpus;
    for (int i = 0; i < 1000; ++i)
        corpus << callFrame(i);
    // Counted in UTF-8, where the accented letters take two bytes each; the length of the QString
    // would be smaller.
    const qint64 frameBytes = corpus.first().toUtf8().size();

    // Decoding alone.
    int decoded = 0;
    const double decodeS = seconds([&] {
        for (int i = 0; i < frames; ++i)
            decoded += pusher::decodeFrame(corpus.at(i % 1000)).message ? 1 : 0;
    });

    // Connection and feed to a handler that only counts.
    int handled = 0;
    double dispatchS = 0;
    {
        // Locals go in reverse order, so the scheduler, server and network outlive the service
        // built on them.
        ManualScheduler scheduler;
        AutoBroadcastServer server(scheduler);
        QuietNetworkMonitor network;
        BroadcastService broadcast(scheduler, server, network, BroadcastSettings{});
        broadcast.start();
        broadcast.feed()->channel(channel).listen(QStringLiteral(".TicketCalled"),
                                                  [&handled](const QJsonValue &) { ++handled; });
        // Connecting happens in virtual time and outside the measurement, which then covers only
        // frames sent to a ready server.
        settle(scheduler, [&] { return server.ready(); });
        // This loop does not advance the scheduler itself, unlike the whole path below.
        dispatchS = seconds([&] {
            for (int i = 0; i < frames; ++i)
                server.send(corpus.at(i % 1000));
        });
    }

    // The whole path: each frame becomes the current call, heads the recent calls and is
    // announced (chime scheduled, sentence queued after 320 ms).
    const int calls = frames / 4;
    int shown = 0;
    double wholeS = 0;
    {
        ManualScheduler scheduler;
        AutoHttpTransport http(scheduler, [](const QUrl &url) {
            if (url.path().endsWith(QLatin1String("/tickets")))
                return HttpResponse{true, 200, "{\"tickets\":[]}"};
            if (url.path().endsWith(QLatin1String("/stats")))
                return HttpResponse{true, 200, "{\"waiting_count\":3}"};
            // The answer for every other path. The unit's id is the number in panel.42, the
            // channel the frames are sent on and the settling below waits for.
            return HttpResponse{true, 200,
                                "{\"unit\":{\"id\":42,\"name\":\"Centro\"},"
                                "\"workspace\":{\"name\":\"Prefeitura\"}}"};
        });
        test::MemoryKeyValueStore storage;
        // Stored before the session is built, so a device token is already there when it starts.
        storage.values.insert(DeviceTokenStore::kKey, QStringLiteral("bench"));
        AutoBroadcastServer server(scheduler);
        QuietNetworkMonitor network;
        TimedSpeechEngine speech(scheduler, 1);
        qint64 voices = 0;
        LiveCallHandling *live = nullptr;
        // Declared last, so it is destroyed first: it is handed references and pointers to the
        // locals above, and its callbacks write to voices and live.
        PanelSession session(PanelSession::Deps{
            scheduler, http, storage, QStringLiteral("https://service.test/api"),
            liveActivities(LiveWiring{.scheduler = scheduler,
                                      .sockets = server,
                                      .network = network,
                                      .settings = BroadcastSettings{},
                                      .audioOutputs = [&]() -> std::unique_ptr<AudioOutput> {
                                          return std::make_unique<CountingAudioOutput>(scheduler,
                                                                                       &voices);
                                      },
                                      .speech = &speech,
                                      .made = [&](LiveCallHandling &h) { live = &h; }})});
        session.start();
        // A ready server is not enough, as the frames need a subscribed channel. The pointers are
        // tested on each step because live stays null until the made callback has run, and the
        // feed or the subscription may not exist yet.
        settle(scheduler, [&] {
            const CallFeed *feed = live ? live->broadcast().feed() : nullptr;
            const ChannelSubscription *subscription = feed ? feed->find(channel) : nullptr;
            return server.ready() && subscription &&
                   subscription->state() == ChannelState::Subscribed;
        });
        // Connected only after settling, so changes of the current call during start-up are not
        // counted.
        QObject::connect(session.controller().calls(), &RecentCalls::currentChanged,
                         [&shown] { ++shown; });
        wholeS = seconds([&] {
            for (int i = 0; i < calls; ++i) {
                // The 400 ms that follow exceed the 320 ms sentence delay, so a call's sentence
                // timer falls due before the next frame. With 200000 frames this makes 50000 calls
                // over 20000 s of virtual time, while the rate counts the real time spent.
                server.send(corpus.at(i % 1000));
                // The sentence timer and the speech engine run too, in virtual time.
                scheduler.advance(400);
            }
        });
    }

    // The first two rates divide what was decoded or handled, not what was sent, so a lost frame
    // lowers them. The whole path divides the calls sent, with the number shown beside it for
    // comparison; 2 s for 50000 calls would be 40 µs each.
    const QJsonObject out{
        {"benchmark", "throughput"},
        {"frame_bytes", double(frameBytes)},
        {"frames", frames},
        {"decode_frames_per_s", decoded / decodeS},
        {"dispatch_frames_per_s", handled / dispatchS},
        {"dispatch_frames_handled", handled},
        {"whole_path_calls", calls},
        {"whole_path_calls_shown", shown},
        {"whole_path_calls_per_s", calls / wholeS},
        {"whole_path_us_per_call", wholeS * 1e6 / calls},
    };
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    // Only the decoding and dispatch counts decide the exit status; the calls shown are reported
    // without affecting it.
    return handled == frames && decoded == frames ? 0 : 1;
}
