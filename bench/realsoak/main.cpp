// Real-time soak against the simulator over TLS on loopback: prints one JSON object with the
// counts, the faults and recoveries, the memory growth after warm-up and what was left over;
// progress goes to stderr. Exit status 1 when a call was missed, a call shown outside a fault
// went unchimed or unspoken, a fault was not mended, something was left over, memory grew
// beyond noise, or the run was too short for one whole cycle of disruptions (about 200 s).
// Usage: zentrova-realsoak [seconds]   (default 600)
#include "bench/realsoak/realsoakrun.h"
#include "testing/eventloop.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    zentrova::bench::RealSoakOptions options;
    const QStringList args = app.arguments();
    if (args.size() > 1) {
        bool ok = false;
        options.seconds = args.at(1).toInt(&ok);
        if (!ok || options.seconds < 30) {
            std::fputs("usage: zentrova-realsoak [seconds, at least 30]\n", stderr);
            return 2;
        }
    }
    options.caPem = zentrova::bench::readFile(QStringLiteral(ZENTROVA_BENCH_CA));
    options.certPem = zentrova::bench::readFile(QStringLiteral(ZENTROVA_BENCH_CERT));
    options.keyPem = zentrova::bench::readFile(QStringLiteral(ZENTROVA_BENCH_KEY));

    const zentrova::bench::RealSoakReport report = zentrova::bench::runRealSoak(options);
    if (!report.started) {
        std::fputs("the panel did not come up against the simulator\n", stderr);
        return 2;
    }
    QJsonObject out{{"benchmark", "realsoak"},
                    {"transport", "TLS WebSocket and HTTPS on loopback, same process as the "
                                  "simulator, real time"},
                    {"seconds", options.seconds}};
    const QJsonObject figures = report.toJson();
    for (auto it = figures.begin(); it != figures.end(); ++it)
        out.insert(it.key(), it.value());
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return report.clean() ? 0 : 1;
}
