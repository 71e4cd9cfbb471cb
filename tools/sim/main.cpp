// zentrova-sim: the queue service's REST interface and broadcast server on one local TLS port, with
// a loopback control port, for the demo and for tests that need a separate process.
#include "tools/sim/controlserver.h"
#include "tools/sim/simserver.h"
#include "zentrova/buildconfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <unistd.h>

namespace {

// Index 0 is the read end and 1 the write end. A signal handler receives no context pointer, so
// the pipe has to be reachable from file scope.
int signalPipe[2] = {-1, -1};

// The byte's value carries no meaning; its arrival is what makes the read end readable and wakes
// the notifier.
void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the event loop reads the pipe and quits.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// The pipe and its notifier exist before the handlers are installed, so a signal cannot find the
// write end unset. Returns false when the pipe or either handler cannot be set up.
bool quitOnSignals(QCoreApplication &app) {
    if (::pipe(signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The byte stays in the pipe, so the descriptor remains readable; without this the
        // notifier would fire again on each pass of the event loop until it ends.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    // Zeroing the structure leaves no flags set, and the empty mask blocks no further signals
    // while the handler runs.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

// An empty result stands for failure, and main() tests for just that; an empty PEM file is
// therefore refused as well.
QByteArray readFile(const QString &path, QTextStream &err) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "zentrova-sim: cannot read " << path << ": " << file.errorString() << Qt::endl;
        return {};
    }
    return file.readAll();
}

} // namespace

// Exits with 2 for option values or PEM files it cannot use and with 1 when signals or a port
// cannot be set up; otherwise the event loop's result is returned. The steps go from options to
// signals to servers, so nothing listens before the input has been checked.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zentrova-sim"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(zentrova::buildconfig::version));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in for the Zentrova queue service (REST and broadcast)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TLS port of REST and WebSocket."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption controlOption(QStringLiteral("control-port"),
                                           QStringLiteral("Loopback HTTP control port (0: none)."),
                                           QStringLiteral("port"), QStringLiteral("8444"));
    const QCommandLineOption certOption(
        QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)."), QStringLiteral("file"),
        QStringLiteral(ZENTROVA_SIM_DEFAULT_CERT));
    const QCommandLineOption keyOption(
        QStringLiteral("key"), QStringLiteral("Private key of the certificate (PEM)."),
        QStringLiteral("file"), QStringLiteral(ZENTROVA_SIM_DEFAULT_KEY));
    const QCommandLineOption appKeyOption(
        QStringLiteral("app-key"), QStringLiteral("Application key accepted at /app/{key}."),
        QStringLiteral("key"), QString::fromLatin1(zentrova::buildconfig::appKey));
    const QCommandLineOption tokenOption(QStringLiteral("token"),
                                         QStringLiteral("The one device token that answers."),
                                         QStringLiteral("token"), zentrova::sim::kDemoToken);
    const QCommandLineOption intervalOption(QStringLiteral("call-interval-ms"),
                                            QStringLiteral("A new call every N ms (0: none)."),
                                            QStringLiteral("ms"), QStringLiteral("8000"));
    const QCommandLineOption activityOption(
        QStringLiteral("activity-timeout"),
        QStringLiteral("activity_timeout sent in the handshake, in seconds."),
        QStringLiteral("seconds"), QStringLiteral("120"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Print only the listening line."));
    parser.addOptions({portOption, controlOption, certOption, keyOption, appKeyOption, tokenOption,
                       intervalOption, activityOption, quietOption});
    // process() prints its text and ends the program itself for --help, --version and unknown
    // options, so the code below runs with a well-formed command line.
    parser.process(app);

    bool portsOk = true;
    // Notes a failure and carries on instead of exiting, so that one run reports each bad number.
    // The flag covers the interval and the timeout as well as the ports.
    auto number = [&](const QCommandLineOption &option, int max) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < 0 || value > max) {
            err << "zentrova-sim: --" << option.names().constFirst()
                << " must be a number from 0 to " << max << Qt::endl;
            portsOk = false;
        }
        return value;
    };
    zentrova::sim::SimOptions options;
    // The upper bound of 65535 is what makes the cast to quint16 lossless. A larger value is cut
    // off here, but the check of portsOk below ends the program before it is used.
    options.port = quint16(number(portOption, 65535));
    const int controlPort = number(controlOption, 65535);
    // One day in milliseconds is 86400000, which still fits an int.
    options.callIntervalMs = number(intervalOption, 24 * 3600 * 1000);
    options.activityTimeoutS = number(activityOption, 24 * 3600);
    options.appKey = parser.value(appKeyOption);
    options.demoToken = parser.value(tokenOption);
    // Both files are read before the check, so a run with two unreadable paths names both of them.
    options.certPem = readFile(parser.value(certOption), err);
    options.keyPem = readFile(parser.value(keyOption), err);
    if (!portsOk || options.certPem.isEmpty() || options.keyPem.isEmpty())
        return 2;
    if (!quitOnSignals(app)) {
        err << "zentrova-sim: cannot install the signal handlers" << Qt::endl;
        return 1;
    }

    // Declared before the control server, and so destroyed after it: the control server and its
    // handlers hold a reference to the simulator.
    zentrova::sim::SimServer sim;
    if (!sim.start(options)) {
        err << "zentrova-sim: cannot listen on port " << options.port << ": " << sim.errorString()
            << Qt::endl;
        return 1;
    }
    zentrova::sim::ControlServer control(sim);
    // Port 0 skips listening, but the control object exists all the same, so the signal
    // connections below need no special case.
    if (controlPort != 0 && !control.listen(quint16(controlPort))) {
        err << "zentrova-sim: cannot listen on control port " << controlPort << Qt::endl;
        return 1;
    }

    // The ports come from the servers rather than from the options, because --port 0 lets the
    // system choose one. The whole text is one line, and Qt::endl flushes it, so a process reading
    // the pipe can wait for it to learn that the servers are up.
    out << "zentrova-sim: https://localhost:" << sim.port()
        << "/api and wss://localhost:" << sim.port() << "/app/" << options.appKey;
    if (controlPort != 0)
        out << ", control http://127.0.0.1:" << control.port();
    out << "; demo token " << options.demoToken << Qt::endl;

    // Connecting this late loses nothing: requests and sockets are handled by the event loop,
    // which starts at the end of main().
    if (!parser.isSet(quietOption)) {
        // Each connection copies the lambda, but the copies share the one stream by reference; it
        // lives until main() returns. Flushing per line keeps the log current when stdout is a
        // pipe.
        auto log = [&out](const QString &line) { out << line << Qt::endl; };
        QObject::connect(&sim, &zentrova::sim::SimServer::requestReceived, &app,
                         [log](const QString &path) { log(QStringLiteral("GET ") + path); });
        QObject::connect(&sim, &zentrova::sim::SimServer::socketOpened, &app,
                         [log] { log(QStringLiteral("socket opened")); });
        QObject::connect(&sim, &zentrova::sim::SimServer::socketClosed, &app,
                         [log] { log(QStringLiteral("socket closed")); });
        QObject::connect(&sim, &zentrova::sim::SimServer::frameReceived, &app,
                         [log](const QString &frame) { log(QStringLiteral("<- ") + frame); });
        QObject::connect(&control, &zentrova::sim::ControlServer::actionTaken, &app,
                         [log](const QString &what) { log(QStringLiteral("control: ") + what); });
    }
    return app.exec();
}
