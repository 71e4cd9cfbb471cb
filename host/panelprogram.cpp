#include "host/panelprogram.h"

#include "audio/callannouncer.h"
#include "audio/sinkaudiooutput.h"
#include "common/qtscheduler.h"
#include "common/tlsconfig.h"
#include "core/jsonfilestore.h"
#include "core/panelapp.h"
#include "core/qthttptransport.h"
#include "feed/broadcastservice.h"
#include "feed/qtnetworkmonitor.h"
#include "feed/qtwebsocketfactory.h"
#include "host/allocatorsettings.h"
#include "host/heaptrim.h"
#include "host/kioskpolicy.h"
#include "host/messagefilter.h"
#include "host/pacedanimationdriver.h"
#include "host/platformscreensaverinhibitor.h"
#include "host/producticon.h"
#include "host/qtinputeventsource.h"
#include "host/scenegraphbackend.h"
#include "host/servicekeepalive.h"
#include "host/speechopening.h"
#include "host/windowbehaviour.h"
#include "host/windowframes.h"
#include "live/livewiring.h"
#include "ui/bundledfonts.h"
#include "ui/interfacescale.h"
#include "ui/panelformat.h"
#include "ui/shadowimageprovider.h"
#include "ui/wallclock.h"
#include "zentrova/buildconfig.h"

#ifndef Q_OS_WIN
#include "host/systemdnotifier.h"
#endif
#ifdef Q_OS_LINUX
#include "audio/speechdspeechengine.h"
#else
#include "audio/ttsspeechengine.h"
#endif

#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zentrova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Zentrova_UiPlugin)

namespace zentrova {
namespace {

#ifdef Q_OS_LINUX
constexpr qint64 kSpeechAnswerBoundMs = 30000;
#endif

// The speech engine as a measuring build sees it: what is handed over, and what it reports.
class TappedSpeechEngine final : public SpeechEngine {
public:
    using Tap = std::function<void(State, const QString &)>;
    TappedSpeechEngine(SpeechEngine &engine, Tap tap)
        : m_engine(engine)
        , m_tap(std::move(tap)) {}

    State state() const override { return m_engine.state(); }
    void say(const Utterance &utterance) override {
        m_text = utterance.text;
        m_engine.say(utterance);
    }
    void setStateHandler(StateHandler handler) override {
        m_engine.setStateHandler([this, handler = std::move(handler)](State state) {
            m_tap(state, m_text);
            handler(state);
        });
    }
    void rebuild() override { m_engine.rebuild(); }

private:
    SpeechEngine &m_engine;
    Tap m_tap;
    QString m_text;
};

// Where the broadcast server is and which application the panel joins there.
BroadcastSettings builtInBroadcastSettings() {
    BroadcastSettings settings;
    settings.key = QString::fromUtf8(buildconfig::appKey);
    settings.wsHost = QString::fromUtf8(buildconfig::wsHost);
    settings.wssPort = buildconfig::wssPort;
    settings.clientVersion = QString::fromUtf8(buildconfig::version);
    return settings;
}

} // namespace

int runPanelProgram(int argc, char *argv[], const PanelProgramHooks &hooks) {
    applyAllocatorSettings();
    // Only the panel's diagnostics, off unless a technician switches them on; Qt's and QML's
    // warnings too when a developer asks for them with ZENTROVA_LOG=1.
    const bool logging = qEnvironmentVariableIntValue("ZENTROVA_LOG") != 0;
    installMessageFilter(logging);

    QGuiApplication::setApplicationName(QStringLiteral("zentrova-painel"));
    // Equal to the window title, so no platform appends it to the title.
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(buildconfig::productName));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(buildconfig::version));
    QGuiApplication::setOrganizationDomain(QStringLiteral("zentrova.com.br"));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(buildconfig::applicationId));

    // The OpenGL renderer is read in a child process while this one starts; the answer is
    // needed only when the window is made.
    ChildProbe renderer = startOpenGLRendererProbe(argc, argv);
    QGuiApplication app(argc, argv);
    // A large screen nobody scaled shows the interface at a TV's 1080p size; read in this
    // process, with the screens Qt has just read, at no cost to the start-up.
    applyInterfaceScale();

    useGreyscaleTextAntialiasing();
    loadBundledFonts();
    QFont base(QStringLiteral("Manrope"));
    base.setPixelSize(16);
    base.setStyleStrategy(QFont::NoSubpixelAntialias);
    QGuiApplication::setFont(base);

    QtScheduler scheduler;
    JsonFileStore storage(JsonFileStore::defaultFolder());
    // One trust configuration for the service and the broadcast server: with an extra root it
    // holds every system root, and reading those is the costliest step of the start-up.
    const QSslConfiguration tls = tlsConfiguration(QByteArray(buildconfig::extraCaPem));
    QtHttpTransport http(scheduler, tls);
    QtWebSocketFactory sockets(scheduler, tls);
    QtNetworkMonitor network(scheduler);
    // Opened once the loaded panel shows (see SpeechOpening): opening may start the speech
    // service and choose its voice, work that would otherwise compete with the start-up.
#ifdef Q_OS_LINUX
    const auto speech = std::make_unique<SpeechdSpeechEngine>(
        QString::fromLatin1(CallAnnouncer::kLanguage), SpeechdSpeechEngine::Opening::Deferred);
#else
    const std::unique_ptr<TtsSpeechEngine> speech =
        TtsSpeechEngine::create(TtsSpeechEngine::Opening::Deferred);
#endif
    std::unique_ptr<SpeechEngine> tappedSpeech;
    if (speech && hooks.speechTap)
        tappedSpeech = std::make_unique<TappedSpeechEngine>(*speech, hooks.speechTap);
    SpeechEngine *announcerSpeech = tappedSpeech ? tappedSpeech.get() : speech.get();
    QtInputEventSource input(scheduler);

    // One broadcast connection and one audio context per start of the UI.
    PanelApp panel(PanelSession::Deps{
        scheduler, http, storage, QString::fromUtf8(buildconfig::apiBaseUrl),
        liveActivities(LiveWiring{
            .scheduler = scheduler,
            .sockets = sockets,
            .network = network,
            .settings = builtInBroadcastSettings(),
            .audioOutputs = [&] { return SinkAudioOutput::create(hooks.audioTap); },
            .speech = announcerSpeech,
            .input = &input,
        })});

#ifndef Q_OS_WIN
    // Under systemd: ready once the window shows, and a watchdog fed from this thread's event
    // loop, so a UI thread that hangs gets the panel restarted.
    SystemdNotifier serviceManager;
    ServiceKeepAlive keepAlive(scheduler, serviceManager);
    // And fed only while the threads the UI waits on answer: Qt's audio can wedge the audio
    // thread on a sound server that stalls, with the UI still turning.
    keepAlive.watchThread(QStringLiteral("audio"), SinkAudioOutput::audioThreadPing());
#ifdef Q_OS_LINUX
    // A request to a stalled speech service is cut loose within 10 s, but an opening may start
    // the service (up to 8 s) and read its voices first.
    if (speech)
        keepAlive.watchThread(QStringLiteral("speech"), speech->threadPing(), kSpeechAnswerBoundMs);
#endif
#endif

    // Qt 6.4 does not report the software backend through QQuickWindow::graphicsApi().
    const bool softwareSceneGraph =
        chooseSceneGraphBackend(renderer) ||
        qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software");
    // Where the scene graph paints on the CPU, every animation step repaints the animated area.
    // The pulses are slow (2.6 s and 1.4 s a swell): at fifteen steps a second the card still
    // grows a pixel at a time, the glow moves by less than a level of 255 where it shows and the
    // dot by a tenth of its swing, and the steps cost half of thirty.
    std::unique_ptr<PacedAnimationDriver> pacedAnimations;
    if (softwareSceneGraph) {
        pacedAnimations = std::make_unique<PacedAnimationDriver>(scheduler, 15);
        pacedAnimations->install();
    }

    QQmlApplicationEngine engine;
    engine.setOutputWarningsToStandardError(logging);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    registerShadowImageProvider(engine);
    installWallClock(engine, WallClock::system());
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&panel)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Zentrova/Ui/Main.qml")));
    auto *window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    input.setWindow(window);
    // Once the window shows: ready for systemd, the icon (nothing shows it before the window),
    // and the start-up's freed blocks given back once it has settled.
    HeapTrim heapTrim(scheduler);
    afterNextFrame(*window, scheduler, [&] {
#ifndef Q_OS_WIN
        keepAlive.windowShown();
#endif
        QGuiApplication::setWindowIcon(productIcon());
        heapTrim.windowShown();
    });
    SpeechOpening speechOpening(scheduler, [&] {
        if (speech)
            speech->open();
    });
    afterNextFrame(*window, scheduler, [&] { speechOpening.windowShown(); });

    const std::unique_ptr<ScreenSaverInhibitor> inhibitor =
        createPlatformScreenSaverInhibitor(window);
    KioskPolicy kiosk(scheduler, *inhibitor, &WindowBehaviour::setPointerVisible);
    WindowBehaviour behaviour(window, kiosk);
    // The screen stays awake and the pointer hides only while the panel itself is shown; the
    // speech service opens once it has.
    PanelScreenFollower screenFollower(panel, [&](bool shown) {
        kiosk.setPanelShown(shown);
        if (shown && !speechOpening.opened())
            afterNextFrame(*window, scheduler, [&] { speechOpening.panelShown(); });
    });

    if (hooks.windowCreated)
        hooks.windowCreated(*window, panel);
    return app.exec();
}

} // namespace zentrova
