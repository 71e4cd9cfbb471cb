#!/usr/bin/env bash
# Rules no compiler enforces: logic reaches timers and clocks only through the scheduler, and
# production code logs nothing but the diagnostics of common/logging.h, which are off by default.
set -u
root=${1:?source root}
cd "$root" || exit 2
fail=0

timing=$(grep -rnE '\bQTimer\b|QDateTime::current|\bQElapsedTimer\b|std::chrono::(system|steady)_clock|QThread::(m)?sleep' \
    common core feed audio live --include='*.h' --include='*.cpp' \
    | grep -vE '^common/qtscheduler\.(h|cpp):')
if [ -n "$timing" ]; then
    echo "Timers or clocks used outside the scheduler:"
    echo "$timing"
    fail=1
fi

logging=$(grep -rnE '\bq(Debug|Info|Warning|Critical)\s*\(|\bstd::(cout|cerr|clog)\b|\bprintf\s*\(' \
    common core feed audio live ui host --include='*.h' --include='*.cpp' --include='*.qml' \
    | grep -vE 'console\.' )
qmllog=$(grep -rnE '\bconsole\.(log|debug|info|warn|error)\b' ui host --include='*.qml' 2>/dev/null)
if [ -n "$logging$qmllog" ]; then
    echo "Production code must not log:"
    printf '%s\n%s\n' "$logging" "$qmllog" | sed '/^$/d'
    fail=1
fi

# The diagnostics go through the panel's own categories only, declared in one place with every
# level off until a rule switches them on.
elsewhere=$(grep -rnE '\bQ_LOGGING_CATEGORY\s*\(' common core feed audio live ui host \
    --include='*.h' --include='*.cpp' | grep -vE '^common/logging\.cpp:')
notoff=$(grep -nE '^Q_LOGGING_CATEGORY\(' common/logging.cpp | grep -vE ', QtFatalMsg\)$')
othercat=$(grep -rnoE '\bqC(Debug|Info|Warning|Critical)\s*\(\s*[A-Za-z_:]*' \
    common core feed audio live ui host --include='*.h' --include='*.cpp' \
    | grep -vE '\((zentrova::)?lc(Rest|Feed|Live|Audio|Speech|Host)$')
if [ -n "$elsewhere$notoff$othercat" ]; then
    echo "Diagnostics only through the categories of common/logging, off by default:"
    printf '%s\n%s\n%s\n' "$elsewhere" "$notoff" "$othercat" | sed '/^$/d'
    fail=1
fi
[ "$fail" -eq 0 ] && echo "policy: clean"
exit "$fail"
