#pragma once

#include "common/scheduler.h"

#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace zentrova {

// Gives back to the system the pages of code and constant data that only the start-up used.
//
// Starting the panel runs code it never runs again (loading and compiling the screens,
// registering types and faces, opening the speech service), and those pages of the program and
// its libraries stay mapped for as long as it runs: a fifth of its memory. Once the start-up is
// over, the kernel is asked to reclaim them (Linux's MADV_PAGEOUT); what the running screens
// need comes back at its next use, the rest stays out.
//
// Only mappings of files that cannot be written and hold no private copy of a page are asked:
// a page reclaimed there is read back from its file, so nothing is lost or written to swap.
// Pages another process maps too are left to it by the kernel.
namespace pagereclaim {

struct Range {
    std::uintptr_t start = 0;
    std::size_t length = 0;
    bool operator==(const Range &) const = default;
};

// The ranges worth reclaiming in a /proc/<pid>/smaps text: read-only mappings of regular files
// with resident pages and no anonymous (copied-on-write) ones.
QList<Range> reclaimableRanges(QByteArrayView smaps);

// Asks the kernel to reclaim this process's reclaimable ranges. Returns the bytes of the ranges
// it took the advice for; 0 where the platform cannot, and nothing changes then.
std::size_t reclaimStartupPages();

} // namespace pagereclaim

// Runs reclaimStartupPages() on a thread of its own at the lowest priority: reading the
// process's map and reclaiming take tens of milliseconds, which on the UI thread would show as a
// step of the pulse left out. A run in progress is waited for on destruction.
class BackgroundPageReclaim {
public:
    BackgroundPageReclaim();
    ~BackgroundPageReclaim();
    BackgroundPageReclaim(const BackgroundPageReclaim &) = delete;
    BackgroundPageReclaim &operator=(const BackgroundPageReclaim &) = delete;

    // Starts a run, unless one is still going.
    void start();

private:
    std::unique_ptr<QThread> m_thread;
};

// When the start-up is over: kFirstDelayMs after the window's first frame the loaded panel has
// shown and the speech service has opened on this kind of machine; on a slower one either may
// take longer, and a second pass kSecondDelayMs after that frame takes what they left.
class StartupPageReclaim {
public:
    static constexpr qint64 kFirstDelayMs = 10'000;
    static constexpr qint64 kSecondDelayMs = 60'000;

    using Reclaim = std::function<void()>;
    StartupPageReclaim(Scheduler &scheduler, Reclaim reclaim);
    ~StartupPageReclaim();
    StartupPageReclaim(const StartupPageReclaim &) = delete;
    StartupPageReclaim &operator=(const StartupPageReclaim &) = delete;

    // The window has shown its first frame; later calls change nothing.
    void windowShown();

private:
    Scheduler &m_scheduler;
    Reclaim m_reclaim;
    Scheduler::TaskId m_first = 0;
    Scheduler::TaskId m_second = 0;
};

} // namespace zentrova
