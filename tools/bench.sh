#!/usr/bin/env bash
# Builds the `bench` preset and runs the benchmarks, each printing one JSON object:
#   throughput  frames/s of decoding and dispatch on a fake transport, and of the whole live path
#   latency     simulator writing TicketCalled -> controller holding the ticket, over TLS, p50/p99
#   soak        10,000 calls, 2,000 status updates, 500 reconnections in virtual time
#   startup     process start -> first frame rendered, stored token, simulator answering (Xvfb)
#   steady      CPU (% of one core) and PSS over 60 s at 1920x1080 under Xvfb, software and
#               OpenGL (llvmpipe) scene graph, with a call on the card and with the empty card
# Usage: tools/bench.sh [throughput|latency|soak|startup|steady]...   (default: all)
# BENCH_BUILD_DIR overrides the build folder (default build/bench); BENCH_SECONDS the 60 s.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
which=("$@")
[ ${#which[@]} -gt 0 ] || which=(throughput latency soak startup steady)
build=${BENCH_BUILD_DIR:-build/bench}
seconds=${BENCH_SECONDS:-60}
port=8543 # the bench preset's panel talks to the simulator here

tools/install-deps.sh build bench
if [ "$build" = build/bench ]; then
  cmake --preset bench >/dev/null
else
  cmake --preset bench -B "$build" -DZENTROVA_EXTRA_CA_FILE="$PWD/$build/certs/ca.pem" >/dev/null
fi
cmake --build "$build" --target zentrova-bench-throughput zentrova-bench-latency zentrova-soak \
  zentrova-sim zentrova-painel >&2

cleanup=()
trap 'for c in "${cleanup[@]}"; do eval "$c"; done' EXIT

machine() {
  printf '{"benchmark":"machine","nproc":%s,"cpu":"%s","mem_total_kb":%s}\n' "$(nproc)" \
    "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" \
    "$(awk '/MemTotal/ {print $2}' /proc/meminfo)"
}

start_sim() { # call interval in ms (0: no calls)
  "$build/tools/sim/zentrova-sim" --port $port --control-port $((port + 1)) \
    --call-interval-ms "$1" --quiet >/dev/null 2>&1 &
  sim=$!
  cleanup+=("kill $sim 2>/dev/null || true")
  for _ in $(seq 1 100); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && return; sleep 0.1; done
  echo "simulator did not start" >&2; exit 1
}
stop_sim() { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }

start_xvfb() {
  local n
  for n in $(seq 90 110); do [ -e /tmp/.X11-unix/X$n ] || break; done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  cleanup+=("kill $xvfb 2>/dev/null || true")
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do [ -e /tmp/.X11-unix/X$n ] && return; sleep 0.1; done
}

# A private config home holding the demo token, so the panel starts paired.
paired_home() {
  local home
  home=$(mktemp -d)
  cleanup+=("rm -rf $home")
  mkdir -m 700 "$home/zentrova-painel"
  printf '{"device_token": "demo-painel-42"}' >"$home/zentrova-painel/device.json"
  chmod 600 "$home/zentrova-painel/device.json"
  echo "$home"
}

backend_env() { # software | opengl
  if [ "$1" = software ]; then echo "QT_QUICK_BACKEND=software"; else
    echo "QT_QUICK_BACKEND=rhi QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1"; fi
}

startup() {
  start_xvfb
  start_sim 0
  local home out first
  home=$(paired_home)
  out=$(mktemp)
  for backend in software opengl; do
    # The render loop reports each frame when asked; %{time process} is seconds since start.
    env $(backend_env $backend) XDG_CONFIG_HOME="$home" ZENTROVA_LOG=1 \
      QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" \
      QT_MESSAGE_PATTERN="%{time process} %{category} %{message}" \
      timeout 20 "$build/host/zentrova-painel" >"$out" 2>&1 &
    local pid=$!
    for _ in $(seq 1 200); do grep -q 'Frame rendered' "$out" && break; sleep 0.1; done
    sleep 3
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    first=$(grep -m1 'Frame rendered' "$out" | awk '{print $1}')
    printf '{"benchmark":"startup","backend":"%s","first_frame_ms":%s}\n' "$backend" \
      "$(awk -v s="${first:-0}" 'BEGIN {printf "%.0f", s * 1000}')"
  done
  rm -f "$out"
  stop_sim
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
pss_kb() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup"; }

steady() {
  start_xvfb
  local home
  home=$(paired_home)
  local hz
  hz=$(getconf CLK_TCK)
  for card in call empty; do
    # A call every 8 s keeps the card busy (it clears 12 s after the last call).
    if [ $card = call ]; then start_sim 8000; else start_sim 0; fi
    for backend in software opengl; do
      env $(backend_env $backend) XDG_CONFIG_HOME="$home" "$build/host/zentrova-painel" \
        >/dev/null 2>&1 &
      local pid=$!
      sleep 15 # start-up, load and the first call
      local t0 p_max=0 p_sum=0 n=0 p
      t0=$(cpu_ticks $pid)
      for _ in $(seq 1 "$seconds"); do
        sleep 1
        p=$(pss_kb $pid)
        p_sum=$((p_sum + p)); n=$((n + 1)); [ "$p" -gt "$p_max" ] && p_max=$p
      done
      local t1
      t1=$(cpu_ticks $pid)
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      printf '{"benchmark":"steady_state","backend":"%s","card":"%s","seconds":%s,"cpu_percent_of_one_core":%s,"pss_mean_kb":%s,"pss_max_kb":%s}\n' \
        $backend $card "$seconds" \
        "$(awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%.1f", 100 * d / hz / s}')" \
        $((p_sum / n)) $p_max
    done
    stop_sim
  done
}

machine
for b in "${which[@]}"; do
  case $b in
    throughput) "$build/bench/throughput/zentrova-bench-throughput" ;;
    latency) "$build/bench/latency/zentrova-bench-latency" 200 ;;
    soak) "$build/bench/zentrova-soak" 10000 2000 500 ;;
    startup) startup ;;
    steady) steady ;;
    *) echo "unknown benchmark: $b" >&2; exit 2 ;;
  esac
done
