/*
 * Tests how the device token is kept, in two layers: a JSON file holding named string values, and
 * above it a token store that trims and refuses blank tokens. The file tests work in temporary
 * folders and inspect the file directly, including what is left after a failed write. The token
 * tests mostly use an in-memory store whose reads and writes can be made to fail, and the last one
 * joins both layers. Throughout, "nothing stored" is a successful read without a value, kept apart
 * from a read that failed.
 */
#include "core/devicetokenstore.h"
#include "core/jsonfilestore.h"
#include "testing/memorykeyvaluestore.h"
#include "testing/realio.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace zentrova;
using zentrova::test::readFile;

namespace {

// Spelled out here instead of taken from DeviceTokenStore::kKey, so renaming the stored member
// fails these tests. Files already written under the old name would otherwise lose their token
// unnoticed.
const QString tokenKey = u"device_token"_qs;

// Replaces the whole content and reports success only if every byte was accepted. The file is
// closed on return, so a store can open it right afterwards.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QJsonObject readObject(const QString &path) {
    return QJsonDocument::fromJson(readFile(path)).object();
}

#ifdef Q_OS_UNIX
// Returns -1 on failure, which equals no real mode, so a missing file fails the comparison. The
// mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
int modeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}
#endif

} // namespace

class TestTokenStorage : public QObject {
    Q_OBJECT
private slots:
    void defaultFolderFollowsXdgConfigHome();
    void roundTripKeepsOtherMembers();
    void missingFileIsNothingStored();
    void unusableContentReadsAsNothing_data();
    void unusableContentReadsAsNothing();
    void unreadableFile();
    void sizeLimit_data();
    void sizeLimit();
    void unwritableFolder_data();
    void unwritableFolder();
    void failedWriteLeavesGoodFileUnchanged();
    void permissions();

    void tokenWrite_data();
    void tokenWrite();
    void tokenRead_data();
    void tokenRead();
    void tokenReadFailure();
    void tokenRemove();
    void tokenOverFileStore();
};

void TestTokenStorage::defaultFolderFollowsXdgConfigHome() {
#ifdef Q_OS_LINUX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A null result means the variable was not set, which differs from set but empty. The restore
    // below needs that difference to choose between unsetting and setting it.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // The folder is only fetched here and compared after the variable is restored. A failing
    // QCOMPARE returns at once and would leave the changed environment to the tests that follow.
    const QString folder = JsonFileStore::defaultFolder();
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(folder, dir.path() + u"/zentrova-painel"_qs);
#elif defined(Q_OS_WIN)
    // The roaming folder, %APPDATA%, not Qt's generic configuration folder, which is the local one.
    QCOMPARE(JsonFileStore::defaultFolder(),
             QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")) + u"/zentrova-painel"_qs);
#else
    QCOMPARE(JsonFileStore::defaultFolder(),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 u"/zentrova-painel"_qs);
#endif
}

void TestTokenStorage::roundTripKeepsOtherMembers() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    JsonFileStore store(dir.path());
    QCOMPARE(store.filePath(), dir.filePath(u"device.json"_qs));
    // The file starts with members the store knows nothing about, one of them nested. Writing or
    // removing the token must carry them over, so the store has to rewrite the object it read and
    // not a new one.
    QVERIFY(writeFile(store.filePath(),
                      R"({"other": 1, "nested": {"a": [true]}, "device_token": "old"})"));

    // The non-ASCII letter checks that the text survives the trip through the file's encoding.
    QVERIFY(store.write(tokenKey, u"novo-token ç"_qs));
    const KeyValueStore::ReadResult read = store.read(tokenKey);
    QVERIFY(read.ok);
    QCOMPARE(read.value, std::optional<QString>(u"novo-token ç"_qs));

    QJsonObject object = readObject(store.filePath());
    QCOMPARE(object.value(u"device_token"_qs).toString(), u"novo-token ç"_qs);
    QCOMPARE(object.value(u"other"_qs).toInt(), 1);
    QCOMPARE(object.value(u"nested"_qs).toObject().value(u"a"_qs).toArray().first().toBool(), true);

    QVERIFY(store.remove(tokenKey));
    // After a removal the read still succeeds; only the value is absent.
    QVERIFY(store.read(tokenKey).ok);
    QVERIFY(!store.read(tokenKey).value);
    object = readObject(store.filePath());
    QVERIFY(!object.contains(u"device_token"_qs));
    QCOMPARE(object.value(u"other"_qs).toInt(), 1);
    QVERIFY(object.contains(u"nested"_qs));
}

void TestTokenStorage::missingFileIsNothingStored() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // None of these folders exist. Reading and removing must cope with that and must not create
    // the file as a side effect.
    JsonFileStore store(dir.filePath(u"not/yet/there"_qs));
    const KeyValueStore::ReadResult read = store.read(tokenKey);
    QVERIFY(read.ok);
    QVERIFY(!read.value);
    QVERIFY(store.remove(tokenKey)); // nothing to remove is success
    QVERIFY(!QFileInfo::exists(store.filePath()));
}

// Content that can be read but holds no usable token counts as an empty store, not as an error.
// Otherwise a damaged file could never be replaced by a later write.
void TestTokenStorage::unusableContentReadsAsNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("device_token=abc");
    QTest::newRow("truncated object") << QByteArray(R"({"device_token": "ab)");
    QTest::newRow("array") << QByteArray(R"(["device_token", "abc"])");
    QTest::newRow("bare string") << QByteArray(R"("abc")");
    QTest::newRow("empty object") << QByteArray("{}");
    // Values of another type are not converted: 5 does not become the token "5".
    QTest::newRow("member is a number") << QByteArray(R"({"device_token": 5})");
    QTest::newRow("member is null") << QByteArray(R"({"device_token": null})");
    QTest::newRow("member is an object") << QByteArray(R"({"device_token": {"v": "abc"}})");
    QTest::newRow("member is an array") << QByteArray(R"({"device_token": ["abc"]})");
    // The length is given because the first byte is a NUL, where a plain C string would end.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe{", 4);
}

void TestTokenStorage::unusableContentReadsAsNothing() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    JsonFileStore store(dir.path());
    QVERIFY(writeFile(store.filePath(), content));

    const KeyValueStore::ReadResult read = store.read(tokenKey);
    QVERIFY(read.ok);
    QVERIFY(!read.value);
    // Such a file is replaced by a sound one on the next write.
    QVERIFY(store.write(tokenKey, u"abc"_qs));
    QCOMPARE(store.read(tokenKey).value, std::optional<QString>(u"abc"_qs));
}

void TestTokenStorage::unreadableFile() {
    // A folder where the file should be cannot be read, not even by root.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    JsonFileStore store(dir.path());
    QVERIFY(QDir().mkdir(store.filePath()));

    // Unlike a missing file, something that exists but cannot be read is an error, and writing and
    // removing then fail as well.
    QVERIFY(!store.read(tokenKey).ok);
    QVERIFY(!store.write(tokenKey, u"abc"_qs));
    QVERIFY(!store.remove(tokenKey));
    QVERIFY(QFileInfo(store.filePath()).isDir());

    DeviceTokenStore tokens(store);
    // The token store passes the failure on, so a caller can tell "cannot read" from "no token".
    QVERIFY(!tokens.read().ok);
    QVERIFY(!tokens.read().token);
}

void TestTokenStorage::sizeLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("readable");
    // The limit is inclusive: a file of exactly maxFileBytes is still read.
    QTest::newRow("at the limit") << JsonFileStore::maxFileBytes << true;
    QTest::newRow("a byte above it") << JsonFileStore::maxFileBytes + 1 << false;
    QTest::newRow("far above it") << 8 * JsonFileStore::maxFileBytes << false;
}

void TestTokenStorage::sizeLimit() {
    QFETCH(qint64, size);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    JsonFileStore store(dir.path());
    // The token, then blanks up to the size: valid JSON of any length.
    QByteArray content = QByteArrayLiteral(R"({"device_token": "abc"})");
    // The object takes 23 bytes, so the file at the limit gets maxFileBytes - 23 blanks. JSON
    // allows white space after the value, so size alone decides the outcome.
    content.append(QByteArray(size - content.size(), ' '));
    QVERIFY(writeFile(store.filePath(), content));

    const KeyValueStore::ReadResult read = store.read(tokenKey);
    QCOMPARE(read.ok, readable);
    QCOMPARE(read.value, readable ? std::optional<QString>(u"abc"_qs) : std::nullopt);
    if (readable)
        return;
    // An error, not an empty store: neither a write nor a removal replaces the file.
    QVERIFY(!store.write(tokenKey, u"other"_qs));
    QVERIFY(!store.remove(tokenKey));
    // Comparing the full content shows that the refused write and removal left the file alone,
    // byte for byte.
    QCOMPARE(readFile(store.filePath()), content);
    DeviceTokenStore tokens(store);
    QVERIFY(!tokens.read().ok);
    QVERIFY(!tokens.write(u"other"_qs));
    QCOMPARE(readFile(store.filePath()), content);
}

void TestTokenStorage::unwritableFolder_data() {
    // Paths that no user, root included, can make a folder of.
    QTest::addColumn<QString>("relativeFolder");
    // Here the store's own folder is the regular file; in the next row that file stands one level
    // higher, so the folder cannot be created below it.
    QTest::newRow("folder path is a regular file") << u"blocker"_qs;
    QTest::newRow("parent is a regular file") << u"blocker/zentrova-painel"_qs;
}

void TestTokenStorage::unwritableFolder() {
    QFETCH(QString, relativeFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"blocker"_qs), "plain file"));
    JsonFileStore store(dir.filePath(relativeFolder));

    QVERIFY(!store.write(tokenKey, u"abc"_qs));
    DeviceTokenStore tokens(store);
    QVERIFY(!tokens.write(u"abc"_qs));
    // The failed writes must not have replaced or changed the file that stood in the way.
    QCOMPARE(readFile(dir.filePath(u"blocker"_qs)), QByteArray("plain file"));
    const KeyValueStore::ReadResult read = store.read(tokenKey);
    // Reading below a regular file finds no device.json, which counts as nothing stored and not as
    // an error, although writing to the same place fails.
    QVERIFY(read.ok);
    QVERIFY(!read.value);
}

void TestTokenStorage::failedWriteLeavesGoodFileUnchanged() {
#ifdef Q_OS_UNIX
    // A file size limit makes the write fail half way, for root as well: the replacement must
    // never reach the real file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    JsonFileStore store(dir.path());
    QVERIFY(store.write(tokenKey, u"keep-me"_qs));
    // A second member makes the comparison with the earlier bytes cover more than the token.
    QVERIFY(store.write(u"other"_qs, u"kept"_qs));
    const QByteArray before = readFile(store.filePath());
    QVERIFY(!before.isEmpty());

    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write call fails with an error instead, and that is the case under test.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    struct rlimit limited = saved;
    // The value written below is 256 * 1024 = 262144 characters, 64 times this limit, so the new
    // content cannot fit.
    limited.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit is lifted again before any check can return early.
    const bool written = store.write(tokenKey, QString(256 * 1024, u'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Put back only after the limit is lifted, so the default action cannot strike while the limit
    // still applies.
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QCOMPARE(readFile(store.filePath()), before);
    QCOMPARE(store.read(tokenKey).value, std::optional<QString>(u"keep-me"_qs));
    // No temporary file is left behind either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{u"device.json"_qs});
#else
    QSKIP("needs a file size limit");
#endif
}

void TestTokenStorage::permissions() {
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Neither level exists yet, so the first write has to create the folder, and with owner-only
    // access.
    const QString folder = dir.filePath(u"config/zentrova-painel"_qs);
    JsonFileStore store(folder);
    QVERIFY(store.write(tokenKey, u"abc"_qs));
    QCOMPARE(modeOf(folder), 0700);
    // Only the owner may read or write the file, since it holds the token.
    QCOMPARE(modeOf(store.filePath()), 0600);

    // A file left readable by others is tightened by the next write.
    QVERIFY(QFile::setPermissions(store.filePath(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Makes sure the looser mode really took effect; otherwise the 0600 after the next write would
    // prove nothing.
    QCOMPARE(modeOf(store.filePath()), 0644);
    QVERIFY(store.write(tokenKey, u"def"_qs));
    QCOMPARE(modeOf(store.filePath()), 0600);
    // The removal takes out the member and leaves the file in place, so its mode must stay tight
    // as well.
    QVERIFY(store.remove(tokenKey));
    QCOMPARE(modeOf(store.filePath()), 0600);
#else
    QSKIP("Unix modes only");
#endif
}

// "stored" is what the storage holds afterwards. For a refused input that is still the earlier
// value, "previous".
void TestTokenStorage::tokenWrite_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");

    QTest::newRow("plain") << u"abc"_qs << true << u"abc"_qs;
    QTest::newRow("blanks around") << u"  abc  "_qs << true << u"abc"_qs;
    QTest::newRow("tab and newline") << u"\tabc\n"_qs << true << u"abc"_qs;
    QTest::newRow("CR LF") << u"\r\nabc\r\n"_qs << true << u"abc"_qs;
    // Trimming follows Unicode white space and not just the ASCII blanks, as tokens pasted from a
    // document may carry either.
    QTest::newRow("no-break space, em space") << u"\u00A0abc\u2003"_qs << true << u"abc"_qs;
    QTest::newRow("ideographic space, line separator")
        << u"\u3000abc\u2028"_qs << true << u"abc"_qs;
    // Only the ends are trimmed; white space inside the token belongs to it.
    QTest::newRow("inner white space kept") << u" a b\u00A0c "_qs << true << u"a b\u00A0c"_qs;
    // U+200B is a format character and not white space in Unicode, so it stays part of the token.
    QTest::newRow("zero-width space is not white space")
        << u"\u200Babc"_qs << true << u"\u200Babc"_qs;
    QTest::newRow("empty refused") << QString() << false << u"previous"_qs;
    QTest::newRow("blanks refused") << u"   "_qs << false << u"previous"_qs;
    // Nothing is left after trimming, so this is refused just like an empty input.
    QTest::newRow("Unicode white space refused")
        << u"\u00A0\u2003\t\n\u3000"_qs << false << u"previous"_qs;
}

void TestTokenStorage::tokenWrite() {
    QFETCH(QString, input);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);

    test::MemoryKeyValueStore storage;
    // The earlier value shows that a refused write leaves the storage as it was, instead of
    // clearing it or storing an empty text.
    storage.values.insert(tokenKey, u"previous"_qs);
    DeviceTokenStore tokens(storage);
    QCOMPARE(tokens.write(input), accepted);
    QCOMPARE(storage.values.value(tokenKey), stored);
}

void TestTokenStorage::tokenRead_data() {
    // Optional columns keep "no entry" apart from "an entry with empty text", though both must
    // read as no token.
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<std::optional<QString>>("token");

    QTest::newRow("token") << std::optional<QString>(u"abc"_qs)
                           << std::optional<QString>(u"abc"_qs);
    // Trimming happens on writing only. A value that reached the storage with blanks around it
    // comes back unchanged.
    QTest::newRow("read as stored, untrimmed")
        << std::optional<QString>(u" abc "_qs) << std::optional<QString>(u" abc "_qs);
    QTest::newRow("nothing stored") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("empty value") << std::optional<QString>(QString()) << std::optional<QString>();
    // A stored value that write() would have refused as blank is reported as no token, and the
    // read still counts as successful.
    QTest::newRow("white space only")
        << std::optional<QString>(u" \t\n\u00A0\u2003"_qs) << std::optional<QString>();
}

void TestTokenStorage::tokenRead() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(std::optional<QString>, token);

    test::MemoryKeyValueStore storage;
    // Without a value the key stays absent, so this row really tests a missing entry.
    if (stored)
        storage.values.insert(tokenKey, *stored);
    const DeviceTokenStore tokens(storage);
    const DeviceTokenStore::ReadResult read = tokens.read();
    QVERIFY(read.ok);
    QCOMPARE(read.token, token);
}

void TestTokenStorage::tokenReadFailure() {
    test::MemoryKeyValueStore storage;
    storage.values.insert(tokenKey, u"abc"_qs);
    // The token is present but cannot be read. The result must say so through ok and must not
    // offer a token, since "nothing stored" would look the same without that flag.
    storage.failReads = true;
    const DeviceTokenStore::ReadResult read = DeviceTokenStore(storage).read();
    QVERIFY(!read.ok);
    QVERIFY(!read.token);
}

void TestTokenStorage::tokenRemove() {
    test::MemoryKeyValueStore storage;
    storage.values.insert(tokenKey, u"abc"_qs);
    storage.values.insert(u"other"_qs, u"x"_qs);
    DeviceTokenStore tokens(storage);

    // The failing case comes first, while the token is still there: a failed removal reports false
    // and leaves the value in place.
    storage.failWrites = true;
    QVERIFY(!tokens.remove());
    QCOMPARE(storage.values.value(tokenKey), u"abc"_qs);

    storage.failWrites = false;
    QVERIFY(tokens.remove());
    QVERIFY(!storage.values.contains(tokenKey));
    // Removal takes out the token's own key and leaves other entries alone.
    QCOMPARE(storage.values.value(u"other"_qs), u"x"_qs);
    QVERIFY(!tokens.read().token);
}

void TestTokenStorage::tokenOverFileStore() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // The inner block destroys both objects before a second pair is made, so nothing held in
        // memory can carry the token over.
        JsonFileStore store(dir.path());
        DeviceTokenStore tokens(store);
        // Trimming takes place before the file is written: "  tok" with a no-break space after it
        // is stored as "tok", which is checked below both through the store and in the file
        // itself.
        QVERIFY(tokens.write(u"  tok\u00A0"_qs));
    }
    // A later run finds it: the file is the only state.
    JsonFileStore store(dir.path());
    DeviceTokenStore tokens(store);
    QCOMPARE(tokens.read().token, std::optional<QString>(u"tok"_qs));
    QCOMPARE(readObject(store.filePath()).value(u"device_token"_qs).toString(), u"tok"_qs);
    QVERIFY(tokens.remove());
    QVERIFY(!tokens.read().token);
}

QTEST_GUILESS_MAIN(TestTokenStorage)
#include "tst_tokenstorage.moc"
