// Soak run: prints one JSON object with the counts, the memory growth after warm-up and what
// was left over. Exit status 1 when anything was missed or left behind.
// Usage: zentrova-soak [calls statusUpdates reconnections]
#include "testing/soak/soakrun.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    zentrova::bench::SoakOptions options;
    const QStringList args = app.arguments();
    if (args.size() >= 4) {
        options.calls = args.at(1).toInt();
        options.statusUpdates = args.at(2).toInt();
        options.reconnections = args.at(3).toInt();
    }
    const zentrova::bench::SoakReport report = zentrova::bench::runSoak(options);
    QJsonObject out = report.toJson();
    out.insert("benchmark", "soak");
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return report.clean() ? 0 : 1;
}
