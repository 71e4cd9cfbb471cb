#include "common/manualscheduler.h"
#include "host/pagereclaim.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#if defined(Q_OS_LINUX)
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

using namespace zentrova;
using pagereclaim::Range;

namespace {

// One mapping of a smaps text: its header and the fields the choice reads.
QByteArray mapping(const char *header, int rssKb, int anonymousKb, const char *flags = "rd mr") {
    return QByteArray(header) + "\nSize:  64 kB\nRss:  " + QByteArray::number(rssKb) +
           " kB\nPss:  1 kB\nAnonymous:  " + QByteArray::number(anonymousKb) +
           " kB\nVmFlags: " + flags + "\n";
}

// Resident kB of the mapping that starts at `start`, from this process's smaps.
qint64 residentKb(const void *start) {
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray::number(quintptr(start), 16).rightJustified(8, '0') + '-';
    bool inside = false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        if (!first.endsWith(':')) // a mapping's header
            inside = line.startsWith(prefix);
        else if (inside && first == "Rss:")
            return line.simplified().split(' ').value(1).toLongLong();
    }
    return -1;
}

} // namespace

class TestPageReclaim : public QObject {
    Q_OBJECT

private slots:
    void choosesCleanReadOnlyFileMappings_data() {
        QTest::addColumn<QByteArray>("smaps");
        QTest::addColumn<QList<Range>>("expected");
        const Range code{0x7f0000001000, 0x10000};
        QTest::newRow("a library's code")
            << mapping("7f0000001000-7f0000011000 r-xp 00001000 08:01 42   /usr/lib/libQt6Gui.so.6",
                       48, 0)
            << QList<Range>{code};
        QTest::newRow("a path with spaces")
            << mapping("7f0000001000-7f0000011000 r--p 00000000 08:01 42   /opt/my app/bin", 4, 0)
            << QList<Range>{code};
        QTest::newRow("a font shared read-only")
            << mapping("7f0000001000-7f0000011000 r--s 00000000 08:01 42   /usr/share/fonts/a.ttf",
                       8, 0)
            << QList<Range>{code};
        // Copies of pages (relocated constants) would go to swap, not back to a file.
        QTest::newRow("relocated constants")
            << mapping("7f0000001000-7f0000011000 r--p 00020000 08:01 42   /usr/lib/libfoo.so", 8,
                       8)
            << QList<Range>{};
        QTest::newRow("writable data")
            << mapping("7f0000001000-7f0000011000 rw-p 00030000 08:01 42   /usr/lib/libfoo.so", 8,
                       0)
            << QList<Range>{};
        QTest::newRow("nothing resident")
            << mapping("7f0000001000-7f0000011000 r-xp 00001000 08:01 42   /usr/lib/libfoo.so", 0,
                       0)
            << QList<Range>{};
        QTest::newRow("the heap")
            << mapping("55d0c0a0d000-55d0c0a30000 rw-p 00000000 00:00 0    [heap]", 40, 40)
            << QList<Range>{};
        QTest::newRow("anonymous")
            << mapping("7f0000001000-7f0000011000 r--p 00000000 00:00 0 ", 8, 8) << QList<Range>{};
        QTest::newRow("a deleted shared-memory file")
            << mapping("7f0000001000-7f0000011000 r--s 00000000 00:01 7    /memfd:xorg (deleted)",
                       8, 0)
            << QList<Range>{};
        QTest::newRow("a device")
            << mapping("7f0000001000-7f0000011000 r--s 00000000 00:05 9    /dev/dri/renderD128", 8,
                       0, "rd mr io pf")
            << QList<Range>{};
        QTest::newRow("locked")
            << mapping("7f0000001000-7f0000011000 r-xp 00001000 08:01 42   /usr/lib/libfoo.so", 8,
                       0, "rd ex lo")
            << QList<Range>{};
        const QByteArray three =
            mapping("7f0000001000-7f0000011000 r-xp 00001000 08:01 42   /usr/lib/liba.so", 8, 0) +
            mapping("7f0000011000-7f0000012000 rw-p 00011000 08:01 42   /usr/lib/liba.so", 4, 4) +
            mapping("7f0000020000-7f0000030000 r--p 00000000 08:01 43   /usr/lib/libb.so", 12, 0);
        QTest::newRow("several") << three << QList<Range>{code, Range{0x7f0000020000, 0x10000}};
        QTest::newRow("empty") << QByteArray() << QList<Range>{};
        QTest::newRow("garbage") << QByteArray("not a mapping\n: nor this\nRss: 4 kB\n")
                                 << QList<Range>{};
    }
    void choosesCleanReadOnlyFileMappings() {
        QFETCH(QByteArray, smaps);
        QFETCH(QList<Range>, expected);
        QCOMPARE(pagereclaim::reclaimableRanges(smaps), expected);
    }

    // For real: the pages of a file this process alone maps, read once, leave its memory,
    // whether asked for here or on the reclaiming thread.
    void pagesOfAReadFileLeave_data() {
        QTest::addColumn<bool>("background");
        QTest::newRow("on this thread") << false;
        QTest::newRow("on a thread of its own") << true;
    }
    void pagesOfAReadFileLeave() {
#if !defined(Q_OS_LINUX) || !defined(MADV_PAGEOUT)
        QSKIP("Linux only");
#else
        QFETCH(bool, background);
        {
            // A kernel older than 5.4 refuses the advice.
            void *probe = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            QVERIFY(probe != MAP_FAILED);
            const bool known = ::madvise(probe, 4096, MADV_PAGEOUT) == 0;
            ::munmap(probe, 4096);
            if (!known)
                QSKIP("this kernel does not reclaim on advice");
        }
        // A file with a name: an unnamed one shows as deleted, and deleted files are left alone.
        // Beside the test rather than in /tmp, which may be a file system in memory.
        QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/pagereclaim-XXXXXX"));
        QVERIFY(dir.isValid());
        struct statfs where {};
        QCOMPARE(::statfs(QFile::encodeName(dir.path()).constData(), &where), 0);
        if (where.f_type == TMPFS_MAGIC)
            QSKIP("the pages of a file in memory have nowhere to go");
        QFile file(dir.filePath(QStringLiteral("pages")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qsizetype size = 1024 * 1024;
        QCOMPARE(file.write(QByteArray(size, 'z')), size);
        QVERIFY(file.flush());
        // Written back, so the kernel may drop its pages instead of having to write them.
        QCOMPARE(::fsync(file.handle()), 0);
        void *start = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.handle(), 0);
        QVERIFY(start != MAP_FAILED);
        const auto *bytes = static_cast<const volatile char *>(start);
        int sum = 0;
        for (qsizetype i = 0; i < size; i += 4096)
            sum += bytes[i];
        QCOMPARE(sum, 'z' * int(size / 4096));
        QCOMPARE(residentKb(start), size / 1024);

        if (background) {
            BackgroundPageReclaim reclaimer;
            reclaimer.start();
            reclaimer.start(); // while one runs: nothing more
            // Its destruction waits for the run.
        } else {
            QVERIFY(pagereclaim::reclaimStartupPages() >= std::size_t(size));
        }
        QCOMPARE(residentKb(start), 0);
        // And read back from the file when used again.
        QCOMPARE(bytes[size - 1], 'z');
        QVERIFY(residentKb(start) > 0);
        ::munmap(start, size);
#endif
    }

    // Twice after the first frame, once the start-up is over, and never again.
    void runsTwiceAfterTheFirstFrame() {
        ManualScheduler scheduler;
        QList<qint64> at;
        StartupPageReclaim reclaim(scheduler, [&] { at << scheduler.nowMs(); });
        scheduler.advance(100'000);
        QVERIFY(at.isEmpty()); // nothing before the window shows
        const qint64 shown = scheduler.nowMs();
        reclaim.windowShown();
        scheduler.advance(5'000);
        reclaim.windowShown(); // a later frame moves nothing
        scheduler.advance(3'600'000);
        QCOMPARE(at, (QList<qint64>{shown + StartupPageReclaim::kFirstDelayMs,
                                    shown + StartupPageReclaim::kSecondDelayMs}));
    }
};

QTEST_GUILESS_MAIN(TestPageReclaim)
#include "tst_pagereclaim.moc"
