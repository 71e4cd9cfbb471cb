#!/usr/bin/env bash
# Builds the `bench` preset and runs the benchmarks, each printing one JSON object:
#   throughput  frames/s of decoding and dispatch on a fake transport, and of the whole live path
#   latency     simulator writing TicketCalled -> controller holding the ticket, over TLS, p50/p99
#   fleet       500 broadcast connections over TLS against a simulator that drops every socket
#               300 ms after it opens for 90 s, then is sound: handshakes/s, time to resubscribe
#   soak        10,000 calls, 2,000 status updates, 500 reconnections in virtual time
#   realsoak    10 minutes in real time against the simulator over TLS: calls, status updates,
#               every kind of loss of the line and restarts; memory growth and leftovers
#   startup     process start -> first frame, and -> first frame of the loaded panel (10 runs)
#   screen      simulator writing TicketCalled -> first frame showing it, and -> first chime
#               sample rendered (200 calls)
#   pressure    the same (100 calls) on the free machine and with the panel in a memory cgroup
#               limited to its PSS + 10 MB (or beside a process holding all but 100 MB)
#   speech      first frame showing a called ticket -> first sample of its spoken sentence at
#               the sound server's sink, with speech-dispatcher and espeak-ng (100 calls)
#   steady      CPU and PSS of the panel process over 60 s at 1920 x 1080, both scene-graph
#               backends, a call on the card and the empty card
#               (BENCH_SCREEN=3840x2160 puts the on-screen ones on a 4K screen at 96 dpi)
#   uisoak      the panel program with its screens for an hour (uisoak=SECONDS for another
#               length): a call every 0.5 s, status updates, a loss of the line every 20 s;
#               growth of RSS and PSS per hour after a 5-minute warm-up. Only when named.
#   speechsoak  the same for 15 minutes (speechsoak=SECONDS) with a call every 6 s, each sentence
#               heard, a locale the machine never generated, and the speech service and the
#               sound server stopped for 4 s in turn every 30 s. Only when named.
# The last six run the panel program on a private Xvfb and PipeWire (null sinks); started as
# root, as a throw-away unprivileged user (see tools/bench-screen.sh).
# Usage: tools/bench.sh [throughput|latency|fleet|soak|realsoak|startup|screen|pressure|speech|
#                        steady|
#                        uisoak[=S]|speechsoak[=S]]...
#        (default: all but the two soaks with screens; about 40 minutes)
# BENCH_BUILD_DIR overrides the build folder (default build/bench).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
which=("$@")
[ ${#which[@]} -gt 0 ] || which=(throughput latency fleet soak realsoak startup screen pressure speech steady)
build=${BENCH_BUILD_DIR:-build/bench}

tools/install-deps.sh build bench
if [ "$build" = build/bench ]; then
  cmake --preset bench >/dev/null
else
  case $build in /*) abs=$build ;; *) abs=$PWD/$build ;; esac
  cmake --preset bench -B "$build" -DZENTROVA_EXTRA_CA_FILE="$abs/certs/ca.pem" >/dev/null
fi
cmake --build "$build" --target zentrova-bench-throughput zentrova-bench-latency \
  zentrova-bench-fleet zentrova-soak \
  zentrova-realsoak zentrova-painel zentrova-bench-panel zentrova-bench-screen >&2

machine() {
  printf '{"benchmark":"machine","nproc":%s,"cpu":"%s","mem_total_kb":%s,"mesa":"%s"}\n' \
    "$(nproc)" "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" \
    "$(awk '/MemTotal/ {print $2}' /proc/meminfo)" \
    "$(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null)"
}

# A figure of the panel process measured as root is not the packaged program's: say so.
screen() {
  tools/bench-screen.sh "$build" "$@" | while IFS= read -r line; do
    printf '%s\n' "$line"
    case $line in *'"measured_as_root":true'*)
      echo "warning: the panel ran as root; its memory figures are not the packaged program's" >&2 ;;
    esac
  done
  return "${PIPESTATUS[0]}"
}

run() { "$@" || { echo "$1 reported a failure (exit $?)" >&2; status=1; }; }

status=0
machine
for b in "${which[@]}"; do
  case $b in
    throughput) run "$build/bench/throughput/zentrova-bench-throughput" ;;
    latency) run "$build/bench/latency/zentrova-bench-latency" 200 ;;
    fleet) run "$build/bench/fleet/zentrova-bench-fleet" 500 90 ;;
    soak) run "$build/bench/zentrova-soak" 10000 2000 500 ;;
    realsoak) run "$build/bench/realsoak/zentrova-realsoak" 600 ;;
    startup) run screen startup 10 ;;
    screen) run screen latency 200 ;;
    pressure) run screen pressure 100 ;;
    speech) run screen speech 100 ;;
    steady) run screen steady 60 ;;
    uisoak) run screen soak 3600 ;;
    uisoak=*) run screen soak "${b#uisoak=}" ;;
    speechsoak) run screen speechsoak 900 ;;
    speechsoak=*) run screen speechsoak "${b#speechsoak=}" ;;
    *) echo "unknown benchmark: $b" >&2; exit 2 ;;
  esac
done
# Non-zero when any benchmark saw a missed call, a leftover or growth beyond noise.
exit $status
