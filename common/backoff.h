#pragma once

#include <QtGlobal>

#include <functional>

namespace zentrova {

// Waits that double from a first value up to a ceiling, with an optional random spread so that
// many panels failing at the same moment do not all come back at the same moment.
struct BackoffPolicy {
    qint64 firstMs = 1000; // the wait after the first failure
    qint64 maxMs = 30000;  // the waits never grow beyond this (before the spread)
    double spread = 0;     // each wait lies within ±spread of its value, 0.2 for ±20 %

    // The wait after `failures` failures in a row (1 for the first), before the spread; the
    // first wait for anything below 1.
    qint64 baseDelayMs(int failures) const;
    // The same with the spread, `unit` in [0, 1) picking the point of the range: 0 gives the
    // lowest wait, 0.5 the wait itself.
    qint64 delayMs(int failures, double unit) const;
};

// A run of failures in a row and the wait after each. The random source is given, so that a
// test knows every wait exactly.
class Backoff {
public:
    // Uniform in [0, 1).
    using Random = std::function<double()>;

    // No random source: every wait is the policy's value itself.
    explicit Backoff(BackoffPolicy policy, Random random = {});

    // Counts one more failure and gives the wait before the next try.
    qint64 next();
    // The wait of the last failure counted again, with a fresh spread, counting nothing; the
    // first wait when none is counted.
    qint64 again();
    // A success: the next failure waits the first wait again.
    void reset() { m_failures = 0; }
    int failures() const { return m_failures; }
    const BackoffPolicy &policy() const { return m_policy; }

    // The process's random generator, for production.
    static Random systemRandom();

private:
    qint64 delayFor(int failures);

    BackoffPolicy m_policy;
    Random m_random;
    int m_failures = 0;
};

} // namespace zentrova
