#include "testing/fuzzchecks/fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>

using namespace zentrova;

// Every seed and every input the fuzzers once found, through the target it belongs to. A target
// aborts on a broken invariant, so a row passes when the input runs to its end (and, under the
// sanitizer build, without a report).
class TstFuzzReplay : public QObject {
    Q_OBJECT

private slots:
    void replay_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        int rows = 0;
        for (const QString &root :
             {QStringLiteral(ZENTROVA_FUZZ_CORPUS), QStringLiteral(ZENTROVA_FUZZ_REGRESSIONS)}) {
            for (const char *target :
                 {"pusherdecode", "dispatchpath", "restbodies", "tokenencoding", "httpanswer",
                  "wsclose", "devicefile", "tokenunit", "paneltexts"}) {
                const QDir dir(root + QLatin1Char('/') + QLatin1String(target));
                for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
                    const QString path = dir.filePath(file);
                    QTest::newRow(qPrintable(QLatin1String(target) + QLatin1Char('/') + file))
                        << QString::fromLatin1(target) << path;
                    ++rows;
                }
            }
        }
        QVERIFY2(rows >= 4, "the seed corpus is where the build says");
    }

    void replay() {
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        const auto *data = reinterpret_cast<const std::uint8_t *>(input.constData());
        using Target = void (*)(const std::uint8_t *, std::size_t);
        static const QHash<QString, Target> targets{
            {QStringLiteral("pusherdecode"), fuzz::pusherDecode},
            {QStringLiteral("dispatchpath"), fuzz::dispatchPath},
            {QStringLiteral("restbodies"), fuzz::restBodies},
            {QStringLiteral("tokenencoding"), fuzz::tokenEncoding},
            {QStringLiteral("httpanswer"), fuzz::httpAnswer},
            {QStringLiteral("wsclose"), fuzz::wsClose},
            {QStringLiteral("devicefile"), fuzz::deviceFile},
            {QStringLiteral("tokenunit"), fuzz::tokenUnit},
            {QStringLiteral("paneltexts"), fuzz::panelTexts},
        };
        const Target run = targets.value(target);
        QVERIFY(run);
        run(data, std::size_t(input.size()));
    }
};

// A QGuiApplication: one target draws the panel screen (offscreen under ctest).
QTEST_MAIN(TstFuzzReplay)
#include "tst_fuzzreplay.moc"
