/*
 * Checks that a text holding exactly one JSON value, scalars included, is parsed to that value,
 * and that anything else gives no value. Expected and actual results both pass through describe(),
 * so they are compared as text.
 */
#include "common/jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace zentrova;

class TestJsonText : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

namespace {

// A value as one comparable text; "none" for no value.
QString describe(const std::optional<QJsonValue> &value) {
    if (!value)
        return QStringLiteral("none");
    // QJsonDocument takes only an object or an array at its top, so the value is wrapped in an
    // array: true becomes [true]. The brackets also keep a string "none" apart from no value.
    return QString::fromUtf8(QJsonDocument(QJsonArray{*value}).toJson(QJsonDocument::Compact));
}

} // namespace

void TestJsonText::parse_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    const auto some = [](const QJsonValue &value) { return describe(value); };
    const QString none = describe(std::nullopt);

    QTest::newRow("object") << QByteArray(R"({"a": [1]})")
                            << some(QJsonObject{{"a", QJsonArray{1}}});
    QTest::newRow("array") << QByteArray("[1, \"b\"]") << some(QJsonArray{1, "b"});
    QTest::newRow("string") << QByteArray(R"("ação")") << some(QStringLiteral("ação"));
    QTest::newRow("number with blanks") << QByteArray(" -1.5\n") << some(-1.5);
    QTest::newRow("true") << QByteArray("true") << some(true);
    // A null in the text is still a value: it is described as [null], not as none.
    QTest::newRow("null") << QByteArray("null") << some(QJsonValue::Null);
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("blank") << QByteArray("  ") << none;
    QTest::newRow("not JSON") << QByteArray("<html>") << none;
    QTest::newRow("two values") << QByteArray("1,2") << none;
    // Parsing a scalar by putting brackets around the text would make this [1] [2], and the row
    // above a valid [1,2]; both must still be refused.
    QTest::newRow("value then garbage") << QByteArray("1] [2") << none;
    QTest::newRow("trailing comma") << QByteArray("1,") << none;
    QTest::newRow("broken object") << QByteArray(R"({"a": )") << none;
    // The brackets balance, so only the depth can make this fail.
    QTest::newRow("nested too deep") << QByteArray(5000, '[') + QByteArray(5000, ']') << none;
}

void TestJsonText::parse() {
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QCOMPARE(describe(parseJsonText(text)), expected);
}

QTEST_APPLESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
