#!/usr/bin/env bash
# Runs every libFuzzer target (or those named) for SECONDS each, two at a time, on a working copy
# of the seed corpus, and prints the executions each one made. Findings go to
# build/fuzz/artifacts/<target>/; the script fails when there is any.
# Usage: tools/fuzz.sh SECONDS [target]...   (targets: the list below)
# FUZZ_BUILD_DIR overrides the build folder (default build/fuzz, the `fuzz` preset's).
# FUZZ_KEEP_GOING=1 keeps each target running after a finding, to collect them all.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:?usage: tools/fuzz.sh SECONDS [target]...}
shift
targets=("$@")
all=(pusherdecode dispatchpath restbodies tokenencoding httpanswer wsclose devicefile tokenunit
  paneltexts)
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
build=${FUZZ_BUILD_DIR:-build/fuzz}

tools/install-deps.sh build fuzz
if [ "$build" = build/fuzz ]; then
  cmake --preset fuzz >/dev/null
else
  cmake --preset fuzz -B "$build" >/dev/null
fi
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$PWD/tests/regression/lsan.supp
export QT_QPA_PLATFORM=offscreen

run() {
  local name=$1 dict=() going=() leaks=()
  [ "${FUZZ_KEEP_GOING:-0}" = 1 ] && going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1)
  local work=$build/corpus/$name art=$build/artifacts/$name/
  mkdir -p "$work" "$art"
  case $name in
    pusherdecode|dispatchpath) dict=(-dict=fuzz/pusher.dict) ;;
    # The QML engine keeps its objects in memory the leak checker does not scan, so whatever
    # only a script holds would read as leaked.
    paneltexts) dict=(-dict=fuzz/paneltexts.dict) leaks=(-detect_leaks=0) ;;
  esac
  ASAN_OPTIONS=$ASAN_OPTIONS${leaks:+:detect_leaks=0} \
  "$build/fuzz/fuzz_$name" "$work" "fuzz/corpus/$name" "${dict[@]}" "${going[@]}" "${leaks[@]}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$art" \
    >"$build/fuzz-$name.log" 2>&1 || true
  local runs
  # One process prints its final statistics; with FUZZ_KEEP_GOING the last progress line counts.
  runs=$( (grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$name.log" ||
    grep -o '^#[0-9]*:' "$build/fuzz-$name.log" | tail -n 1) | grep -o '[0-9]*' | tail -n 1) || true
  printf '%-14s %12s executions in %ss, findings: %s\n' "$name" "${runs:-0}" "$seconds" \
    "$(find "$art" -type f | wc -l)"
}

# Two at a time: the machine has two cores.
pids=()
for name in "${targets[@]}"; do
  run "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge 2 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
wait
found=$(find "$build/artifacts" -type f 2>/dev/null | wc -l)
[ "$found" -eq 0 ] || { echo "findings in $build/artifacts (see $build/fuzz-*.log)" >&2; exit 1; }
