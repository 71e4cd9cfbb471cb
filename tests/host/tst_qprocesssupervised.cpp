#include "host/qprocesssupervised.h"
#include "host/supervisor.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

using namespace zentrova;

namespace {

// The test program is also the child it supervises: these variables tell a child how to end.
constexpr auto exitVariable = "ZENTROVA_SUPERVISED_EXIT";
constexpr auto abortVariable = "ZENTROVA_SUPERVISED_ABORT";

} // namespace

class TestQProcessSupervised : public QObject {
    Q_OBJECT
private slots:
    void ends_data();
    void ends();
    void missingProgram();
};

void TestQProcessSupervised::ends_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("restarted");
    QTest::newRow("exit 0") << QByteArray(exitVariable) << QByteArray("0") << false;
    QTest::newRow("exit 3") << QByteArray(exitVariable) << QByteArray("3") << true;
    QTest::newRow("abort") << QByteArray(abortVariable) << QByteArray("1") << true;
}

void TestQProcessSupervised::ends() {
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(bool, restarted);
    QProcessSupervised process(QCoreApplication::applicationFilePath());
    QSignalSpy ended(&process, &SupervisedProcess::ended);
    qputenv(variable.constData(), value);
    process.start();
    const bool reported = ended.wait(30000);
    qunsetenv(variable.constData());
    QVERIFY(reported);
    QCOMPARE(ended.size(), 1);
    const bool crashed = ended.at(0).at(0).toBool();
    const int exitCode = ended.at(0).at(1).toInt();
    QCOMPARE(Supervisor::restartsAfter(crashed, exitCode), restarted);
    if (variable == exitVariable) {
        QVERIFY(!crashed);
        QCOMPARE(exitCode, value.toInt());
    }
}

void TestQProcessSupervised::missingProgram() {
    QProcessSupervised process(QCoreApplication::applicationDirPath() + u"/no-such-program"_qs);
    QSignalSpy ended(&process, &SupervisedProcess::ended);
    process.start();
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    QVERIFY(Supervisor::restartsAfter(ended.at(0).at(0).toBool(), ended.at(0).at(1).toInt()));
}

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsSet(abortVariable))
        std::abort();
    if (qEnvironmentVariableIsSet(exitVariable))
        return qEnvironmentVariableIntValue(exitVariable);
    QCoreApplication app(argc, argv);
    TestQProcessSupervised test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qprocesssupervised.moc"
