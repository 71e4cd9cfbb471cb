// The speech side's choices: which voice reads pt-BR among a service's voices, and the locale
// a speech service is started with.
#include "audio/localeenvironment.h"
#include "audio/voicechoice.h"

#include <QTest>

using namespace zentrova;

// Two table-driven tests check pure choices, with no speech service running. Each _data method
// fills rows that Qt Test feeds one at a time to the method of the same name, which fetches the
// columns and compares the result. The voice rows pass through both the whole-list chooseVoice and
// the one-at-a-time VoiceChooser, which must agree. The locale rows supply their own list of
// settable locales, so results do not depend on the host. The metatype declaration lets a list of
// voices serve as a table column.
Q_DECLARE_METATYPE(QList<zentrova::VoiceInfo>)

namespace {

// The default variant "none" marks a plain voice; a row must pass another value to get a variant.
VoiceInfo voice(const char *name, const char *language, const char *variant = "none") {
    return VoiceInfo{QString::fromUtf8(name), QString::fromUtf8(language),
                     QString::fromUtf8(variant)};
}

} // namespace

class SpeechChoicesTest : public QObject {
    Q_OBJECT

private slots:
    void voiceForBrazilianPortuguese_data();
    void voiceForBrazilianPortuguese();
    void localeForTheSpeechService_data();
    void localeForTheSpeechService();
};

void SpeechChoicesTest::voiceForBrazilianPortuguese_data() {
    QTest::addColumn<QList<VoiceInfo>>("voices");
    // Index into the row's voices, or -1 when none fits, so reordering a list means changing its
    // number.
    QTest::addColumn<int>("chosen");
    const VoiceInfo portugal = voice("Portuguese (Portugal)", "pt");
    const VoiceInfo portugalVariant = voice("Portuguese (Portugal)+Adam", "pt", "Adam");
    const VoiceInfo brazil = voice("Portuguese (Brazil)", "pt-BR");
    const VoiceInfo brazilVariant = voice("Portuguese (Brazil)+Adam", "pt-BR", "Adam");
    const VoiceInfo english = voice("English (America)", "en-US");

    // As espeak-ng lists them on Debian 12: Portugal first, each plain voice before variants.
    QTest::newRow("espeak-ng: Portugal listed first")
        << QList<VoiceInfo>{english, portugal, portugalVariant, brazil, brazilVariant} << 3;
    QTest::newRow("a Brazilian variant before the plain voice")
        << QList<VoiceInfo>{brazilVariant, brazil} << 1;
    // Region outweighs plainness: the plain "pt" voice at 0 loses to the variant at 1, and the
    // equal variant at 2 comes too late.
    QTest::newRow("only Brazilian variants: the first")
        << QList<VoiceInfo>{portugal, brazilVariant, voice("B2", "pt-BR", "Alex")} << 1;
    QTest::newRow("region written in lower case with an underscore")
        << QList<VoiceInfo>{portugal, voice("Maria", "pt_br", "")} << 1;
    // Among voices without a region, plainness decides over order: the variant at 1 is passed over
    // for index 2.
    QTest::newRow("no Brazilian voice: the plain pt voice")
        << QList<VoiceInfo>{english, portugalVariant, portugal} << 2;
    QTest::newRow("no Brazilian voice: no region before another region")
        << QList<VoiceInfo>{voice("Lisboa", "pt-PT"), portugal} << 1;
    QTest::newRow("only another region")
        << QList<VoiceInfo>{english, voice("Lisboa", "pt-PT")} << 1;
    QTest::newRow("no Portuguese at all: the default")
        << QList<VoiceInfo>{english, voice("Español", "es")} << -1;
    // "pta" shares its first two letters with "pt", so a bare prefix test would wrongly give 0.
    QTest::newRow("a language that only starts like pt")
        << QList<VoiceInfo>{voice("X", "pta")} << -1;
    QTest::newRow("nothing listed") << QList<VoiceInfo>{} << -1;
}

void SpeechChoicesTest::voiceForBrazilianPortuguese() {
    QFETCH(QList<VoiceInfo>, voices);
    QFETCH(int, chosen);
    QCOMPARE(chooseVoice(voices, QStringLiteral("pt-BR")), chosen);
    VoiceChooser chooser(QStringLiteral("pt-BR"));
    for (const VoiceInfo &v : voices)
        chooser.offer(v);
    // The chooser yields a name, not an index; the check for a negative index also keeps at() from
    // being called with -1.
    QCOMPARE(chooser.chosenName(), chosen < 0 ? QString() : voices.at(chosen).name);
}

void SpeechChoicesTest::localeForTheSpeechService_data() {
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<QStringList>("generated");   // locales this machine can set
    QTest::addColumn<QStringList>("expected");    // every locale variable afterwards
    const QStringList usual{"C", "C.UTF-8", "POSIX"};
    QTest::newRow("German image, German not generated")
        << QStringList{"LANG=de_DE.UTF-8", "HOME=/home/painel"} << usual
        << QStringList{"LANG=C.UTF-8", "HOME=/home/painel"};
    QTest::newRow("pt_BR named but not generated")
        << QStringList{"LANG=pt_BR.UTF-8", "LC_TIME=pt_BR.UTF-8"} << usual
        << QStringList{"LANG=C.UTF-8", "LC_TIME=C.UTF-8"};
    QTest::newRow("generated: left alone") << QStringList{"LANG=pt_BR.UTF-8", "LC_ALL=pt_BR.UTF-8"}
                                           << (usual + QStringList{"pt_BR.UTF-8"})
                                           << QStringList{"LANG=pt_BR.UTF-8", "LC_ALL=pt_BR.UTF-8"};
    // Each variable is judged by itself: LANG stays because en_US.UTF-8 is listed, while
    // LC_MESSAGES alone falls back.
    QTest::newRow("only the category that cannot be set")
        << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=fr_FR.UTF-8"}
        << (usual + QStringList{"en_US.UTF-8"})
        << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=C.UTF-8"};
    QTest::newRow("C.UTF-8 missing too: plain C")
        << QStringList{"LANG=de_DE.UTF-8"} << QStringList{"C", "POSIX"} << QStringList{"LANG=C"};
    QTest::newRow("nothing set: nothing added")
        << QStringList{"HOME=/root"} << usual << QStringList{"HOME=/root"};
    // The empty string is not among the generated names, so asking only whether the value can be
    // set would replace it.
    QTest::newRow("empty value: left empty")
        << QStringList{"LANG="} << usual << QStringList{"LANG="};
}

void SpeechChoicesTest::localeForTheSpeechService() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, generated);
    QFETCH(QStringList, expected);
    QProcessEnvironment given;
    // Splits at the first "=" only, so a value may contain more; "LANG=" still inserts LANG, with
    // an empty value.
    for (const QString &entry : environment)
        given.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    const QProcessEnvironment usable =
        withUsableLocale(given, [&](const QString &name) { return generated.contains(name); });
    QStringList actual = usable.toStringList();
    // The order of toStringList is not part of the result, so both sides are sorted. The whole
    // environment is compared, so an added or lost variable such as HOME fails too.
    actual.sort();
    expected.sort();
    QCOMPARE(actual, expected);
}

QTEST_APPLESS_MAIN(SpeechChoicesTest)
#include "tst_speechchoices.moc"
