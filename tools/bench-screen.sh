#!/usr/bin/env bash
# Runs the screen benchmarks on a private display and audio server, as tools/bench.sh does:
#   bench-screen.sh BUILD_DIR startup|latency|speech|steady|soak [COUNT]
# Xvfb at 1920 x 1080 and PipeWire with a null sink, the default (so the audio thread renders
# as on a PC with a sound card), and a second one, speech-sink, for the speech benchmark; all
# gone when it ends. Run it under dbus-run-session.
set -euo pipefail
build=$1
shift

runtime=$(mktemp -d)
chmod 700 "$runtime"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The speech service the panel started for itself runs with this runtime folder.
  for pid in $(pgrep -x speech-dispatch || true); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "XDG_RUNTIME_DIR=$runtime"; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime

pipewire >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 1 50); do [ -S "$runtime/pipewire-0" ] && break; sleep 0.1; done
wireplumber >/dev/null 2>&1 & pids+=($!)
pipewire-pulse >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 1 50); do [ -S "$runtime/pulse/native" ] && break; sleep 0.1; done
# The session manager makes the first sink the default.
for sink in bench-sink speech-sink; do
  pw-cli create-node adapter "{ factory.name=support.null-audio-sink node.name=$sink
    media.class=Audio/Sink object.linger=true audio.position=[FL FR] }" >/dev/null
done
sleep 1

mkfifo "$runtime/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$runtime/display" >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 display <"$runtime/display"
export DISPLAY=:$display

"$build/bench/screen/zentrova-bench-screen" "$build/host/zentrova-painel" \
  "$build/bench/screen/zentrova-bench-panel" "$@"
