/*
 * Waits that keep Qt's event loop running on the calling thread, plus a percentile for measured
 * values. The longer waits are built on pause(): waitFor() polls its condition between pauses of 1
 * ms, and waitForIdleMachine() compares CPU tick readings taken one pause apart. Handlers run
 * during each pause, so state may change under the caller.
 */
#include "testing/eventloop.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include <unistd.h>

namespace zentrova::bench {

void pause(qint64 ms) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, qint64 timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds gives true even with a
    // timeout of 0.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        pause(1);
    }
    return true;
}

namespace {

// Busy and total clock ticks of all CPUs since boot; nullopt where /proc/stat is unreadable.
std::optional<std::pair<qint64, qint64>> cpuTicks() {
    const QByteArray stat = readFile(QStringLiteral("/proc/stat"));
    const qsizetype end = stat.indexOf('\n');
    if (!stat.startsWith("cpu ") || end < 0)
        return std::nullopt;
    // simplified() folds the double space after "cpu", so the label is field 0 and the counters
    // start at 1.
    const QList<QByteArray> fields = stat.left(end).simplified().split(' ');
    if (fields.size() < 6)
        return std::nullopt;
    qint64 total = 0, idle = 0;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const qint64 v = fields.at(i).toLongLong();
        total += v;
        if (i == 4 || i == 5) // idle, iowait
            idle += v;
    }
    return std::pair{total - idle, total};
}

} // namespace

bool waitForIdleMachine(double busyFraction, qint64 windowMs, qint64 timeoutMs) {
    const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    QElapsedTimer clock;
    clock.start();
    auto before = cpuTicks();
    if (!before)
        return true;
    // Checked only between windows, so the wait may overrun timeoutMs by about one window.
    while (clock.elapsed() <= timeoutMs) {
        pause(windowMs);
        const auto after = cpuTicks();
        if (!after)
            return true;
        const qint64 busy = after->first - before->first, total = after->second - before->second;
        // total counts every core's ticks: busy / total * cores is in cores.
        if (total > 0 && double(busy) / double(total) * double(cores) < busyFraction)
            return true;
        before = after;
    }
    return false;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    // Ten values with p = 0.5 give index 5; p = 1 gives 10, clamped to 9, the largest.
    return values.at(std::min(values.size() - 1, std::size_t(p * double(values.size()))));
}

} // namespace zentrova::bench
