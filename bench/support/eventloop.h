#pragma once

#include "tests/support/realio.h"

#include <QtGlobal>

#include <functional>
#include <vector>

// Small pieces every real-time benchmark needs: they run Qt's event loop on this thread.
namespace zentrova::bench {

// Runs the event loop for that long.
void pause(qint64 ms);
// Runs the event loop until the condition holds (true) or the time is up (false).
bool waitFor(const std::function<bool()> &condition, qint64 timeoutMs);

// The tests' own: the whole file, or empty when it cannot be read.
using test::readFile;
// The value below which the fraction p of the values lie (p = 1: the largest); -1 when empty.
double percentile(std::vector<double> values, double p);

} // namespace zentrova::bench
