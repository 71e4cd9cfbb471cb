// The panel screen's pure rules: clock and date texts, number form, priority, the status table and
// the small platform decisions (software rasteriser, hover, portal values).
#include "core/records.h"
#include "host/scenegraphbackend.h"
#include "ui/colorschemesource.h"
#include "ui/hovercapability.h"
#include "ui/panelformat.h"
#include "ui/paneltext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// A column of the current data row, where a value (not a declaration) is wanted.
#define DATA(T, name) (*static_cast<T *>(QTest::qData(#name, ::qMetaTypeId<T>())))

#include <cmath>
#include <limits>

using namespace zentrova;

// Pins the panel's text and platform rules as Qt Test tables. A slot ending in _data declares
// typed columns and fills rows, and the slot of the same name then runs once per row, with QFETCH
// copying a column into a local and DATA reading one in place. Column names and types must
// therefore agree between the two slots of a pair. Number and status cases go through PanelFormat,
// statuses also through the plain functions beneath it, so both routes must agree. The slots share
// no state and can run in any order.
class TestPanelText : public QObject {
    Q_OBJECT

private slots:
    // The three expected texts are separate columns because the three functions are called
    // independently on the same time. Together they must agree: "09:05" and "03" are the two parts
    // of "09:05:03".
    void clock_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hoursMinutes");
        QTest::addColumn<QString>("seconds");
        // Every part is below ten, so dropping the zero padding of hours, minutes or seconds fails
        // here.
        QTest::newRow("padded") << QTime(9, 5, 3) << "09:05:03"
                                << "09:05"
                                << "03";
        QTest::newRow("midnight") << QTime(0, 0, 0) << "00:00:00"
                                  << "00:00"
                                  << "00";
        QTest::newRow("24-hour") << QTime(23, 59, 59) << "23:59:59"
                                 << "23:59"
                                 << "59";
        // 13 must stay 13; a 12-hour form would give 01:07:40.
        QTest::newRow("afternoon") << QTime(13, 7, 40) << "13:07:40"
                                   << "13:07"
                                   << "40";
    }
    void clock() {
        QFETCH(QTime, time);
        QCOMPARE(paneltext::clockText(time), DATA(QString, text));
        QCOMPARE(paneltext::clockHoursMinutes(time), DATA(QString, hoursMinutes));
        QCOMPARE(paneltext::clockSeconds(time), DATA(QString, seconds));
    }

    // The format is weekday, comma, two-digit day, "De" and month, without a year. The test sets
    // no locale, so the rows pass on a machine only if dateText yields Portuguese there.
    void date_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        // 5 March 2026 is a Thursday. The day is padded to "05", and the linking word "De" is
        // capitalised like the names.
        QTest::newRow("thursday") << QDate(2026, 3, 5) << "Quinta-Feira, 05 De Março";
        QTest::newRow("monday hyphen") << QDate(2026, 3, 2) << "Segunda-Feira, 02 De Março";
        QTest::newRow("saturday") << QDate(2026, 3, 7) << "Sábado, 07 De Março";
        QTest::newRow("sunday") << QDate(2026, 3, 8) << "Domingo, 08 De Março";
        QTest::newRow("two-digit day") << QDate(2025, 12, 31) << "Quarta-Feira, 31 De Dezembro";
        QTest::newRow("terca") << QDate(2026, 1, 13) << "Terça-Feira, 13 De Janeiro";
    }
    void date() {
        QFETCH(QDate, date);
        QCOMPARE(paneltext::dateText(date), DATA(QString, text));
    }

    void titleCase_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // A hyphen opens a new word just as a space does; the weekday names in the date rows have
        // this form.
        QTest::newRow("hyphen starts a word") << "quinta-feira"
                                              << "Quinta-Feira";
        // Raising é to É needs Unicode case mapping; an ASCII-only conversion would leave both
        // words unchanged.
        QTest::newRow("accented first letter") << "évora ávila"
                                               << "Évora Ávila";
        QTest::newRow("digits untouched") << "05 de março"
                                          << "05 De Março";
        QTest::newRow("empty") << ""
                               << "";
        // Only first letters are raised and the rest is left as it stands. Lowercasing the
        // remainder would turn "ABC" into "Abc".
        QTest::newRow("capitals kept") << "ABC-def"
                                       << "ABC-Def";
    }
    void titleCase() {
        QFETCH(QString, in);
        QCOMPARE(paneltext::titleCase(in), DATA(QString, out));
    }

    // The values are primitives, which a QJSValue can hold without a script engine. A finite
    // number gets its text plus " min" in the minutes column; anything else gets a bare dash in
    // both, never "— min".
    void numbers_data() {
        QTest::addColumn<QJSValue>("value");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("minutes");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("zero") << QJSValue(0) << "0"
                              << "0 min";
        // Written as -0.0 because the integer -0 is plain 0 and would lose the sign being tested.
        // The sign must not reach the screen.
        QTest::newRow("negative zero") << QJSValue(-0.0) << "0"
                                       << "0 min";
        QTest::newRow("integer") << QJSValue(7) << "7"
                                 << "7 min";
        QTest::newRow("fraction") << QJSValue(2.5) << "2.5"
                                  << "2.5 min";
        QTest::newRow("no grouping") << QJSValue(1000000) << "1000000"
                                     << "1000000 min";
        // The sum is not exactly the double 0.3, so the text needs 17 significant digits to read
        // back as the same value. Rounding to 15 digits would print 0.3 and fail.
        QTest::newRow("shortest round trip") << QJSValue(0.1 + 0.2) << "0.30000000000000004"
                                             << "0.30000000000000004 min";
        QTest::newRow("one third") << QJSValue(1.0 / 3) << "0.3333333333333333"
                                   << "0.3333333333333333 min";
        QTest::newRow("negative") << QJSValue(-3) << "-3"
                                  << "-3 min";
        // JavaScript's own conversion switches to exponent form at this size and gives "1e+21", so
        // numberText can't simply pass that result on.
        QTest::newRow("large, no exponent") << QJSValue(1e21) << "1000000000000000000000"
                                            << "1000000000000000000000 min";
        QTest::newRow("undefined") << QJSValue(QJSValue::UndefinedValue) << "—"
                                   << "—";
        QTest::newRow("null") << QJSValue(QJSValue::NullValue) << "—"
                              << "—";
        // A string is not converted, even when it holds digits: "7" gives the dash while the
        // number 7 gives "7".
        QTest::newRow("text is not a number") << QJSValue(QStringLiteral("7")) << "—"
                                              << "—";
        // Infinity and NaN are numbers by type, so a type check alone would let them through; the
        // value must be finite as well.
        QTest::newRow("infinity") << QJSValue(inf) << "—"
                                  << "—";
        QTest::newRow("nan") << QJSValue(std::nan("")) << "—"
                             << "—";
    }
    void numbers() {
        QFETCH(QJSValue, value);
        PanelFormat format(nullptr);
        QCOMPARE(format.numberText(value), DATA(QString, number));
        QCOMPARE(format.minutesText(value), DATA(QString, minutes));
    }

    // The rule is strict: both weights must be numbers and the ticket's must be greater than the
    // unit's. A missing, null or text weight on either side means no priority.
    void priority_data() {
        QTest::addColumn<QJSValue>("ticketWeight");
        QTest::addColumn<QJSValue>("unitWeight");
        QTest::addColumn<bool>("priority");
        const QJSValue undef(QJSValue::UndefinedValue);
        QTest::newRow("greater") << QJSValue(5) << QJSValue(1) << true;
        QTest::newRow("equal weights") << QJSValue(1) << QJSValue(1) << false;
        QTest::newRow("smaller") << QJSValue(0) << QJSValue(1) << false;
        QTest::newRow("fraction above") << QJSValue(1.5) << QJSValue(1) << true;
        // A missing unit weight must not be read as 0, since 9 > 0 would then make the ticket a
        // priority one.
        QTest::newRow("missing unit weight") << QJSValue(9) << undef << false;
        QTest::newRow("null unit weight") << QJSValue(9) << QJSValue(QJSValue::NullValue) << false;
        QTest::newRow("missing ticket weight") << undef << QJSValue(0) << false;
        QTest::newRow("both missing") << undef << undef << false;
        QTest::newRow("text weight") << QJSValue(QStringLiteral("9")) << QJSValue(1) << false;
        // 0 > -1 holds, so zero counts as a real weight and not as an absent one.
        QTest::newRow("negative unit weight") << QJSValue(0) << QJSValue(-1) << true;
    }
    void priority() {
        QFETCH(QJSValue, ticketWeight);
        QFETCH(QJSValue, unitWeight);
        QFETCH(bool, priority);
        // The rule as the controller applies it, to the members as received.
        const auto member = [](const QJSValue &v) {
            // Keeps the JSON type of each weight, so that text stays text and null stays null; the
            // rule depends on telling these from numbers.
            return v.isNumber()   ? QJsonValue(v.toNumber())
                   : v.isString() ? QJsonValue(v.toString())
                   : v.isNull()   ? QJsonValue(QJsonValue::Null)
                                  : QJsonValue(QJsonValue::Undefined);
        };
        QJsonObject ticket;
        // An undefined weight leaves the key out altogether, while null is inserted as an explicit
        // null, so the decoders meet both forms.
        if (!ticketWeight.isUndefined())
            ticket.insert(QStringLiteral("priority_weight"), member(ticketWeight));
        QJsonObject unit;
        if (!unitWeight.isUndefined())
            unit.insert(QStringLiteral("min_priority_weight"), member(unitWeight));
        // The same expectation is checked twice: first on the raw members, then on the weights
        // that come out of the decoders. If only the second check fails, decoding has changed a
        // value's meaning.
        QCOMPARE(records::isPriority(member(ticketWeight), member(unitWeight)), priority);
        // The rows without a unit weight pass an empty object, so decodeUnit must still give a
        // unit for it.
        QCOMPARE(records::isPriority(records::decodeTicket(ticket).priorityWeight,
                                     records::decodeUnit(unit)->minPriorityWeight),
                 priority);
    }

    void fields_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("hasLabel");
        QTest::newRow("string") << R"({"label":"A042"})"
                                << "A042" << true;
        // An empty string is a label that is present. Its text equals that of a missing label, so
        // only hasLabel tells the two apart.
        QTest::newRow("empty string") << R"({"label":""})"
                                      << "" << true;
        // A value of the wrong type counts as absent: 42 gives no label, not "42".
        QTest::newRow("number is not a text") << R"({"label":42})"
                                              << "" << false;
        QTest::newRow("object is not a text") << R"({"label":{"x":1}})"
                                              << "" << false;
        QTest::newRow("missing") << R"({})"
                                 << "" << false;
        QTest::newRow("null") << R"({"label":null})"
                              << "" << false;
    }
    void fields() {
        const QJsonObject record = QJsonDocument::fromJson(DATA(QString, json).toUtf8()).object();
        const Ticket ticket = records::decodeTicket(record);
        QCOMPARE(ticket.labelText(), DATA(QString, label));
        QCOMPARE(ticket.label.has_value(), DATA(bool, hasLabel));
        // What QML reads is the same text.
        QCOMPARE(QVariant::fromValue(ticket).value<Ticket>().labelText(), DATA(QString, label));
    }

    // The status table: each connection status's word and tone, the same through QML's door.
    void connectionLooks_data() {
        QTest::addColumn<ConnectionStatus::Value>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<StatusTone::Value>("tone");
        QTest::newRow("online") << ConnectionStatus::Online << "Online" << StatusTone::Positive;
        QTest::newRow("connecting")
            << ConnectionStatus::Connecting << "Reconectando" << StatusTone::Waiting;
        QTest::newRow("offline") << ConnectionStatus::Offline << "Offline" << StatusTone::Negative;
    }
    void connectionLooks() {
        QFETCH(ConnectionStatus::Value, status);
        const StatusLook want{DATA(QString, text), DATA(StatusTone::Value, tone)};
        const StatusLook look = paneltext::connectionStatusLook(status);
        // Text and tone are compared one by one first, so a failure names the field that differs;
        // the whole-value check through PanelFormat below only says yes or no.
        QCOMPARE(look.text, want.text);
        QCOMPARE(look.tone, want.tone);
        PanelFormat format(nullptr);
        // PanelFormat takes the status as an int, hence the cast; the result must equal that of
        // the typed function.
        QVERIFY(format.connectionStatus(int(status)) == want);
    }

    // A ticket's status as the service names it, and its pill's word and tone.
    void statusLooks_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<StatusTone::Value>("tone");
        // A word from the connection table must not match here. Unrecognised words end in empty
        // text with the neutral tone; "done" is neutral too, so the empty text is what marks them.
        QTest::newRow("online is no ticket status") << "online"
                                                    << "" << StatusTone::Neutral;
        QTest::newRow("called") << "called"
                                << "Chamado" << StatusTone::Accent;
        QTest::newRow("serving") << "serving"
                                 << "Atendendo" << StatusTone::Positive;
        QTest::newRow("done") << "done"
                              << "Concluído" << StatusTone::Neutral;
        QTest::newRow("skipped") << "skipped"
                                 << "Ausente" << StatusTone::Negative;
        QTest::newRow("unknown status has no pill") << "waiting"
                                                    << "" << StatusTone::Neutral;
        // Matching is exact, so "Called" is as unknown as "waiting".
        QTest::newRow("case matters") << "Called"
                                      << "" << StatusTone::Neutral;
    }
    void statusLooks() {
        QFETCH(QString, status);
        // The word is wrapped as JSON because ticketStatus reads the member in the form it arrives
        // in.
        const TicketStatus::Value value = records::ticketStatus(QJsonValue(status));
        const StatusLook want{DATA(QString, pill), DATA(StatusTone::Value, tone)};
        const StatusLook look = paneltext::ticketStatusLook(value);
        QCOMPARE(look.text, want.text);
        QCOMPARE(look.tone, want.tone);
        PanelFormat format(nullptr);
        QVERIFY(format.ticketStatus(int(value)) == want);
    }

    // The names are found anywhere in the renderer text and in any letter case. "Mesa" alone
    // proves nothing, as it also appears in the Intel hardware row.
    void softwareRasteriser_data() {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe") << "softpipe" << true;
        QTest::newRow("swrast") << "Mesa swrast" << true;
        QTest::newRow("case") << "LLVMPIPE" << true;
        QTest::newRow("intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        QTest::newRow("nvidia") << "NVIDIA GeForce GTX 1050/PCIe/SSE2" << false;
        QTest::newRow("empty") << "" << false;
    }
    void softwareRasteriser() {
        QFETCH(QString, renderer);
        QCOMPARE(isSoftwareRasteriser(renderer), DATA(bool, software));
    }

    // A user's own choice wins, and without OpenGL the renderer is ignored; both give false.
    // Otherwise software is wanted for a software rasteriser, an empty name or no answer.
    void sceneGraphChoice_data() {
        QTest::addColumn<bool>("userChose");
        QTest::addColumn<bool>("openGL");
        QTest::addColumn<std::optional<QString>>("renderer");
        QTest::addColumn<bool>("software");
        const std::optional<QString> none;
        // Streamed values must have exactly the column's type, so names are wrapped in an optional
        // and "no answer" is a typed empty optional.
        const auto name = [](const char *n) {
            return std::optional<QString>(QString::fromUtf8(n));
        };
        QTest::newRow("llvmpipe") << false << true << name("llvmpipe (LLVM 15.0.6, 256 bits)")
                                  << true;
        QTest::newRow("GPU") << false << true << name("Mesa Intel(R) UHD Graphics 620") << false;
        // An empty name gives true here, although isSoftwareRasteriser("") is false, so this case
        // needs its own check beyond that function.
        QTest::newRow("no OpenGL") << false << true << name("") << true;
        QTest::newRow("no answer") << false << true << none << true;
        QTest::newRow("user chose, llvmpipe") << true << true << name("llvmpipe") << false;
        QTest::newRow("user chose, no answer") << true << true << none << false;
        QTest::newRow("Direct3D or Metal") << false << false << name("llvmpipe") << false;
        QTest::newRow("Direct3D, no answer") << false << false << none << false;
    }
    void sceneGraphChoice() {
        QFETCH(bool, userChose);
        QFETCH(bool, openGL);
        QFETCH(std::optional<QString>, renderer);
        QCOMPARE(wantsSoftwareSceneGraph(userChose, openGL, renderer), DATA(bool, software));
    }

    void graphicsDevice_data() {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<bool>("device");
        QTest::newRow("no nodes") << QStringList{} << false;
        QTest::newRow("other devices") << QStringList{"null", "tty0", "fb0"} << false;
        QTest::newRow("DRM card") << QStringList{"dri/card0"} << true;
        QTest::newRow("render node only") << QStringList{"dri/renderD128"} << true;
        QTest::newRow("NVIDIA") << QStringList{"nvidiactl", "nvidia0"} << true;
        // The dri directory exists but holds no card or render node directly, so finding the
        // directory is not enough.
        QTest::newRow("dri without devices")
            << QStringList{"dri/by-path/pci-0000:00:02.0"} << false;
    }
    void graphicsDevice() {
        QFETCH(QStringList, nodes);
        // A temporary directory plays the part of the device directory and is removed with its
        // contents when the slot ends. Its entries are ordinary empty files, so detection has to
        // go by name.
        QTemporaryDir dev;
        QVERIFY(dev.isValid());
        for (const QString &node : nodes) {
            const QString path = dev.filePath(node);
            // Opening a file does not create its parent directories, so "dri/card0" needs dri made
            // first. For a plain name such as "null" the parent already exists and mkpath still
            // succeeds.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(hasGraphicsDevice(dev.path()), DATA(bool, device));
    }

    // One mouse or touchpad is enough, and a touch screen beside it does not cancel that. A
    // keyboard contributes nothing, and an empty list means no hover.
    void hover_data() {
        using T = QInputDevice::DeviceType;
        QTest::addColumn<QList<T>>("devices");
        QTest::addColumn<bool>("canHover");
        QTest::newRow("mouse") << QList<T>{T::Keyboard, T::Mouse} << true;
        QTest::newRow("touchpad") << QList<T>{T::TouchPad} << true;
        QTest::newRow("touch screen only") << QList<T>{T::TouchScreen, T::Keyboard} << false;
        QTest::newRow("touch screen and mouse") << QList<T>{T::TouchScreen, T::Mouse} << true;
        QTest::newRow("none") << QList<T>{} << false;
    }
    void hover() {
        QFETCH(QList<QInputDevice::DeviceType>, devices);
        QCOMPARE(canHoverWith(devices), DATA(bool, canHover));
    }

    void schemeValues() {
        // The result has three states: 1 is dark, 2 is light, and 0 as well as the unlisted 7 give
        // no answer instead of a default.
        QCOMPARE(portalSchemeIsDark(0), std::nullopt);
        QCOMPARE(portalSchemeIsDark(1), std::optional<bool>(true));
        QCOMPARE(portalSchemeIsDark(2), std::optional<bool>(false));
        QCOMPARE(portalSchemeIsDark(7), std::nullopt);
        // The sense is the reverse of the portal's: here 1 means light, so 0 is dark.
        QVERIFY(appsUseLightThemeIsDark(0));
        QVERIFY(!appsUseLightThemeIsDark(1));
        // The two greys, 30 and 239 per channel, lie near the ends of the range, so the exact
        // threshold between dark and light is not fixed by this test.
        QVERIFY(isDarkWindowColor(QColor("#1E1E1E")));
        QVERIFY(!isDarkWindowColor(QColor("#EFEFEF")));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPanelText)
#include "tst_paneltext.moc"
