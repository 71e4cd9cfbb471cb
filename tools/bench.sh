#!/usr/bin/env bash
# Builds the `bench` preset and runs the benchmarks, each printing one JSON object:
#   throughput  frames/s of decoding and dispatch on a fake transport, and of the whole live path
#   latency     simulator writing TicketCalled -> controller holding the ticket, over TLS, p50/p99
#   soak        10,000 calls, 2,000 status updates, 500 reconnections in virtual time
# Usage: tools/bench.sh [throughput|latency|soak]...   (default: all)
# BENCH_BUILD_DIR overrides the build folder (default build/bench).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
which=("$@")
[ ${#which[@]} -gt 0 ] || which=(throughput latency soak)
build=${BENCH_BUILD_DIR:-build/bench}

tools/install-deps.sh build
if [ "$build" = build/bench ]; then
  cmake --preset bench >/dev/null
else
  case $build in /*) abs=$build ;; *) abs=$PWD/$build ;; esac
  cmake --preset bench -B "$build" -DZENTROVA_EXTRA_CA_FILE="$abs/certs/ca.pem" >/dev/null
fi
cmake --build "$build" --target zentrova-bench-throughput zentrova-bench-latency zentrova-soak >&2

machine() {
  printf '{"benchmark":"machine","nproc":%s,"cpu":"%s","mem_total_kb":%s}\n' "$(nproc)" \
    "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" \
    "$(awk '/MemTotal/ {print $2}' /proc/meminfo)"
}

machine
for b in "${which[@]}"; do
  case $b in
    throughput) "$build/bench/throughput/zentrova-bench-throughput" ;;
    latency) "$build/bench/latency/zentrova-bench-latency" 200 ;;
    soak) "$build/bench/zentrova-soak" 10000 2000 500 ;;
    *) echo "unknown benchmark: $b" >&2; exit 2 ;;
  esac
done
