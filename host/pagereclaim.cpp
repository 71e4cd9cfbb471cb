#include "pagereclaim.h"

#include <QFile>
#include <QThread>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace zentrova::pagereclaim {

namespace {

struct Mapping {
    Range range;
    bool candidate = false; // a read-only mapping of a regular file
    qint64 rssKb = 0;
    qint64 anonymousKb = -1;
    bool pinned = false; // locked, or device memory
};

// "55d0c0a0d000-55d0c0a30000 r--p 00000000 08:01 1234     /usr/lib/libfoo.so.1"
bool parseHeader(const QByteArray &line, Mapping &m) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 5)
        return false;
    const QList<QByteArray> bounds = fields.at(0).split('-');
    if (bounds.size() != 2)
        return false;
    bool okStart = false, okEnd = false;
    const qulonglong start = bounds.at(0).toULongLong(&okStart, 16);
    const qulonglong end = bounds.at(1).toULongLong(&okEnd, 16);
    if (!okStart || !okEnd || end <= start)
        return false;
    const QByteArray &perms = fields.at(1);
    if (perms.size() < 4)
        return false;
    m = Mapping{};
    m.range = Range{std::uintptr_t(start), std::size_t(end - start)};
    // The path is everything after the inode; it may hold spaces.
    const QByteArray path = fields.size() > 5 ? fields.mid(5).join(' ') : QByteArray();
    m.candidate = perms.at(1) != 'w' && path.startsWith('/') && !path.startsWith("/dev/") &&
                  !path.endsWith(" (deleted)");
    return true;
}

qint64 kbValue(const QByteArray &line) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : -1;
}

bool worthReclaiming(const Mapping &m) {
    return m.candidate && !m.pinned && m.rssKb > 0 && m.anonymousKb == 0;
}

} // namespace

QList<Range> reclaimableRanges(const QByteArray &smaps) {
    QList<Range> ranges;
    Mapping current;
    bool inMapping = false;
    const auto finish = [&] {
        if (inMapping && worthReclaiming(current))
            ranges.append(current.range);
    };
    for (const QByteArray &line : smaps.split('\n')) {
        if (line.isEmpty())
            continue;
        // Fields are "Name:   value"; a mapping's header starts with its hexadecimal range.
        const int colon = line.indexOf(':');
        const int space = line.indexOf(' ');
        if (colon < 0 || (space >= 0 && space < colon)) {
            finish();
            inMapping = parseHeader(line, current);
            continue;
        }
        if (!inMapping)
            continue;
        if (line.startsWith("Rss:"))
            current.rssKb = kbValue(line);
        else if (line.startsWith("Anonymous:"))
            current.anonymousKb = kbValue(line);
        else if (line.startsWith("VmFlags:")) {
            const QList<QByteArray> flags = line.mid(8).simplified().split(' ');
            current.pinned = flags.contains("lo") || flags.contains("io") || flags.contains("pf");
        }
    }
    finish();
    return ranges;
}

std::size_t reclaimStartupPages() {
#if defined(Q_OS_LINUX) && defined(MADV_PAGEOUT)
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray smaps = file.readAll();
    file.close();
    std::size_t asked = 0;
    for (const Range &range : reclaimableRanges(smaps)) {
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

BackgroundPageReclaim::BackgroundPageReclaim() = default;

BackgroundPageReclaim::~BackgroundPageReclaim() {
    if (m_thread)
        m_thread->wait();
}

void BackgroundPageReclaim::start() {
    if (m_thread && m_thread->isRunning())
        return;
    m_thread.reset(QThread::create([] { pagereclaim::reclaimStartupPages(); }));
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
