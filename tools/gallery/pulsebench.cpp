// zentrova-pulse-bench [SECONDS]: shows the panel at 1920 x 1080 with a call pulsing and prints
// how many frames were drawn and how much CPU the process used, under the backend the panel
// would choose (or QT_QUICK_BACKEND). A benchmark to compare backends and changes, not a test.
#include "core/recentcalls.h"
#include "host/scenegraphbackend.h"
#include "ui/bundledfonts.h"
#include "ui/panelformat.h"
#include "ui/shadowimageprovider.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <ctime>

Q_IMPORT_QML_PLUGIN(Zentrova_UiPlugin)

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    zentrova::loadBundledFonts();
    const bool software = zentrova::chooseSceneGraphBackend();
    zentrova::useGreyscaleTextAntialiasing();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    zentrova::registerShadowImageProvider(engine);
    QQmlComponent component(&engine);
    // The panel fills the window, so the window's width picks the theme's step, as in the host.
    component.setData("import QtQml\nimport Zentrova.Ui\nPanelScreen {\n"
                      "    Binding { target: Theme; property: \"windowWidth\"; value: width }\n}\n",
                      QUrl(QStringLiteral("bench.qml")));
    const QVariantMap ticket{{"label", "A042"},
                             {"service", "Atendimento Geral"},
                             {"window", "Guichê 3"},
                             {"status", "called"}};
    zentrova::RecentCalls calls;
    calls.showTickets({ticket, ticket, ticket});
    QObject *object =
        component.createWithInitialProperties({{"width", 1920},
                                               {"height", 1080},
                                               {"workspaceName", "Prefeitura de Campinas"},
                                               {"unitName", "Poupatempo Centro"},
                                               {"status", "online"},
                                               {"currentTicket", ticket},
                                               {"calls", QVariant::fromValue(&calls)},
                                               {"waitingCount", 12},
                                               {"avgWaitMinutes", 7}});
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    root->setParentItem(window.contentItem());
    window.resize(1920, 1080);
    window.show();

    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    // Skip start-up (fonts, first blur) before measuring.
    QElapsedTimer wall;
    std::clock_t cpuStart = 0;
    QTimer::singleShot(1000, [&] {
        frames = 0;
        cpuStart = std::clock();
        wall.start();
    });
    QTimer::singleShot(1000 + seconds * 1000, [&] {
        const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double elapsed = wall.elapsed() / 1000.0;
        const auto api = window.rendererInterface()->graphicsApi();
        std::printf("backend=%s%s frames=%d fps=%.1f cpu=%.0f%% of one core\n",
                    api == QSGRendererInterface::Software ? "software" : "rhi",
                    software ? " (chosen: software rasteriser)" : "", frames, frames / elapsed,
                    100.0 * cpu / elapsed);
        app.quit();
    });
    const int rc = app.exec();
    delete root;
    return rc;
}
