#include "pagereclaim.h"

#include <QThread>

#include <cstring>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zentrova::pagereclaim {

namespace {

// The next space-separated word of `rest`, which is moved past it.
QByteArrayView nextWord(QByteArrayView &rest) {
    qsizetype i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    qsizetype j = i;
    while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t')
        ++j;
    const QByteArrayView word = rest.sliced(i, j - i);
    rest = rest.sliced(j);
    return word;
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.chop(1);
    return text;
}

// Reads a smaps text one line at a time, allocating nothing but the list of ranges: it runs
// over hundreds of kilobytes whose every line would otherwise leave a small block behind.
class SmapsParser {
public:
    void line(QByteArrayView line) {
        QByteArrayView rest = line;
        const QByteArrayView first = nextWord(rest);
        if (first.isEmpty())
            return;
        if (!first.endsWith(':')) { // a mapping's header starts with its range
            finish();
            m_inMapping = parseHeader(first, rest);
            return;
        }
        if (!m_inMapping)
            return;
        if (first == "Rss:")
            m_current.rssKb = nextWord(rest).toLongLong();
        else if (first == "Anonymous:")
            m_current.anonymousKb = nextWord(rest).toLongLong();
        else if (first == "VmFlags:") {
            for (QByteArrayView flag = nextWord(rest); !flag.isEmpty(); flag = nextWord(rest)) {
                if (flag == "lo" || flag == "io" || flag == "pf")
                    m_current.pinned = true;
            }
        }
    }

    // A line could not be read whole: the mapping it is part of is left alone.
    void abandon() { m_inMapping = false; }

    QList<Range> ranges() {
        finish();
        m_inMapping = false;
        return m_ranges;
    }

private:
    struct Mapping {
        Range range;
        bool candidate = false; // a read-only mapping of a regular file
        qint64 rssKb = 0;
        qint64 anonymousKb = -1;
        bool pinned = false; // locked, or device memory
    };

    // "55d0c0a0d000-55d0c0a30000 r--p 00000000 08:01 1234     /usr/lib/libfoo.so.1"
    bool parseHeader(QByteArrayView bounds, QByteArrayView rest) {
        const qsizetype dash = bounds.indexOf('-');
        if (dash < 0)
            return false;
        bool okStart = false, okEnd = false;
        const qulonglong start = bounds.first(dash).toULongLong(&okStart, 16);
        const qulonglong end = bounds.sliced(dash + 1).toULongLong(&okEnd, 16);
        const QByteArrayView perms = nextWord(rest);
        nextWord(rest); // offset
        nextWord(rest); // device
        if (!okStart || !okEnd || end <= start || perms.size() < 4 || nextWord(rest).isEmpty())
            return false;
        // The path is everything after the inode; it may hold spaces.
        const QByteArrayView path = trimmed(rest);
        m_current = Mapping{};
        m_current.range = Range{std::uintptr_t(start), std::size_t(end - start)};
        m_current.candidate = perms[1] != 'w' && path.startsWith('/') &&
                              !path.startsWith("/dev/") && !path.endsWith(" (deleted)");
        return true;
    }

    void finish() {
        if (m_inMapping && m_current.candidate && !m_current.pinned && m_current.rssKb > 0 &&
            m_current.anonymousKb == 0)
            m_ranges.append(m_current.range);
        m_inMapping = false;
    }

    Mapping m_current;
    bool m_inMapping = false;
    QList<Range> m_ranges;
};

} // namespace

QList<Range> reclaimableRanges(QByteArrayView smaps) {
    SmapsParser parser;
    while (!smaps.isEmpty()) {
        const qsizetype end = smaps.indexOf('\n');
        parser.line(end < 0 ? smaps : smaps.first(end));
        smaps = end < 0 ? QByteArrayView() : smaps.sliced(end + 1);
    }
    return parser.ranges();
}

std::size_t reclaimStartupPages() {
#if defined(Q_OS_LINUX) && defined(MADV_PAGEOUT)
    const int fd = ::open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // Read through a buffer on the stack, line by line; a line longer than the buffer (no path
    // is) ends the mapping it is part of being considered.
    SmapsParser parser;
    char buffer[16384];
    qsizetype used = 0;
    bool skipping = false; // the rest of an overlong line
    for (;;) {
        const ssize_t got = ::read(fd, buffer + used, sizeof buffer - size_t(used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += got;
        QByteArrayView unread(buffer, used);
        for (qsizetype end = unread.indexOf('\n'); end >= 0; end = unread.indexOf('\n')) {
            if (!skipping)
                parser.line(unread.first(end));
            skipping = false;
            unread = unread.sliced(end + 1);
        }
        if (unread.size() == qsizetype(sizeof buffer)) {
            parser.abandon();
            unread = {};
            skipping = true;
        }
        std::memmove(buffer, unread.data(), size_t(unread.size()));
        used = unread.size();
    }
    ::close(fd);
    std::size_t asked = 0;
    for (const Range &range : parser.ranges()) {
        // A kernel older than 5.4 refuses the advice, and nothing changes.
        if (::madvise(reinterpret_cast<void *>(range.start), range.length, MADV_PAGEOUT) == 0)
            asked += range.length;
    }
    return asked;
#else
    return 0;
#endif
}

} // namespace zentrova::pagereclaim

namespace zentrova {

namespace {

// A thread of its own rather than QThread::create, whose std::future would make the program
// import the dynamic linker's TLS entry point for nothing else.
class ReclaimThread final : public QThread {
protected:
    void run() override { pagereclaim::reclaimStartupPages(); }
};

} // namespace

BackgroundPageReclaim::BackgroundPageReclaim() = default;

BackgroundPageReclaim::~BackgroundPageReclaim() {
    if (m_thread)
        m_thread->wait();
}

void BackgroundPageReclaim::start() {
    if (m_thread && m_thread->isRunning())
        return;
    m_thread = std::make_unique<ReclaimThread>();
    m_thread->setObjectName(QStringLiteral("page reclaim"));
    m_thread->start(QThread::IdlePriority);
}

StartupPageReclaim::StartupPageReclaim(Scheduler &scheduler, Reclaim reclaim)
    : m_scheduler(scheduler)
    , m_reclaim(std::move(reclaim)) {}

StartupPageReclaim::~StartupPageReclaim() {
    m_scheduler.cancel(m_first);
    m_scheduler.cancel(m_second);
}

void StartupPageReclaim::windowShown() {
    if (m_first != 0)
        return;
    m_first = m_scheduler.singleShot(kFirstDelayMs, [this] { m_reclaim(); });
    m_second = m_scheduler.singleShot(kSecondDelayMs, [this] { m_reclaim(); });
}

} // namespace zentrova
