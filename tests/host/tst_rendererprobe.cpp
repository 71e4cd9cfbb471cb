// The OpenGL renderer is read in a child process, so the panel never keeps a GL driver it does
// not draw with. Runs under Xvfb with the xcb platform and Mesa: the probe starts before the
// QGuiApplication exists, as in the panel program.
#include "host/rendererprobe.h"
#include "host/scenegraphbackend.h"

#include <QFile>
#include <QGuiApplication>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace zentrova;

namespace {

// Started in main() before the application, as runPanelProgram does.
ChildProbe *startupProbe = nullptr;

// Shared objects of the OpenGL driver this process has mapped.
QStringList mappedGLDrivers() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if ((path.contains(QLatin1String("_dri.so")) || path.contains(QLatin1String("libLLVM"))) &&
            !found.contains(path))
            found << path;
    }
    return found;
}

enum class Child { Answers, AnswersEmpty, Dies, Hangs };

} // namespace

Q_DECLARE_METATYPE(Child)

class TestRendererProbe : public QObject {
    Q_OBJECT

private slots:
    void rendererReadInChild() {
        QVERIFY(startupProbe);
        QVERIFY(startupProbe->pid() > 0);
        const std::optional<QString> answer = startupProbe->answer(kRendererProbeTimeoutMs);
        QVERIFY(answer.has_value());
        QVERIFY2(!answer->isEmpty(), "Xvfb with Mesa offers OpenGL");
        // The child has gone and took the driver with it.
        QCOMPARE(startupProbe->pid(), 0);
        QCOMPARE(mappedGLDrivers(), QStringList());
        // It is the name this process reads for itself (which loads the driver here).
        QCOMPARE(*answer, openGLRendererName());
        QVERIFY(!mappedGLDrivers().isEmpty());
    }

    void childAnswers_data() {
        QTest::addColumn<Child>("child");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("a name") << Child::Answers << 10000
                                << std::optional<QString>(QStringLiteral("llvmpipe (LLVM 15)"));
        QTest::newRow("no OpenGL")
            << Child::AnswersEmpty << 10000 << std::optional<QString>(QString());
        QTest::newRow("dies first") << Child::Dies << 10000 << std::optional<QString>();
        QTest::newRow("never answers") << Child::Hangs << 0 << std::optional<QString>();
    }
    void childAnswers() {
        QFETCH(Child, child);
        QFETCH(int, timeoutMs);
        QFETCH(std::optional<QString>, answer);
        ChildProbe probe([child]() -> QString {
            switch (child) {
            case Child::Answers:
                return QStringLiteral("llvmpipe (LLVM 15)");
            case Child::AnswersEmpty:
                return {};
            case Child::Dies:
                ::_exit(1);
            case Child::Hangs:
                for (;;)
                    ::pause();
            }
            return {};
        });
        const qint64 pid = probe.pid();
        QVERIFY(pid > 0);
        QCOMPARE(probe.answer(timeoutMs), answer);
        // Asked again, the same; the child is ended and reaped either way.
        QCOMPARE(probe.answer(timeoutMs), answer);
        QCOMPARE(probe.pid(), 0);
        QCOMPARE(::waitpid(pid_t(pid), nullptr, WNOHANG), -1);
        QCOMPARE(errno, ECHILD);
    }

    void hungChildEndedWithProbe() {
        qint64 pid = 0;
        {
            ChildProbe probe([]() -> QString {
                for (;;)
                    ::pause();
            });
            pid = probe.pid();
            QVERIFY(pid > 0);
            QCOMPARE(::waitpid(pid_t(pid), nullptr, WNOHANG), 0); // still running
        }
        QCOMPARE(::waitpid(pid_t(pid), nullptr, WNOHANG), -1);
        QCOMPARE(errno, ECHILD);
    }
};

int main(int argc, char *argv[]) {
    // Started whatever devices the machine has: Xvfb's OpenGL is Mesa's, with or without a GPU.
    ChildProbe probe = readOpenGLRendererInChild(argc, argv);
    startupProbe = &probe;
    QGuiApplication app(argc, argv);
    TestRendererProbe test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rendererprobe.moc"
