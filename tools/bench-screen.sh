#!/usr/bin/env bash
# Runs the screen benchmarks on a private display and audio server, as tools/bench.sh does:
#   bench-screen.sh BUILD_DIR startup|latency|speech|steady|soak [COUNT]
# Xvfb at 1920 x 1080 (BENCH_SCREEN=3840x2160 for another size, at 96 dpi as a panel PC's TV
# with no scaling set), a D-Bus session and PipeWire with a null sink, the default (so the audio
# thread renders as on a PC with a sound card), and a second one, speech-sink, for the speech
# benchmark; all gone when it ends.
# Started as root, the panel and its session (bus, sound server, the speech service it starts)
# run as the throw-away user zentrova-bench, made here when missing, as the packaged user
# service runs: memory figures of a root run are not the program's. The harness and its
# simulator, the service's side, stay root.
set -euo pipefail
build=$1
shift

# A program just built has its pages dirty in the page cache until they are written back (up to
# dirty_expire_centisecs later), and they count as the panel's Private_Dirty until then; an
# installed program's never do.
sync

runtime=$(mktemp -d)
chmod 700 "$runtime"
as_user=()
if [ "$(id -u)" = 0 ]; then
  user=zentrova-bench
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  chown "$user:" "$runtime"
  home=$runtime/home
  mkdir "$home"
  chown "$user:" "$home"
  as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups env HOME="$home" USER="$user")
  export BENCH_PANEL_USER=$user BENCH_PANEL_HOME=$home
fi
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

"${as_user[@]}" dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" \
  >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 1 50); do [ -S "$runtime/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/bus

"${as_user[@]}" pipewire >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 1 50); do [ -S "$runtime/pipewire-0" ] && break; sleep 0.1; done
"${as_user[@]}" wireplumber >/dev/null 2>&1 & pids+=($!)
"${as_user[@]}" pipewire-pulse >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 1 50); do [ -S "$runtime/pulse/native" ] && break; sleep 0.1; done
# The session manager makes the first sink the default.
for sink in bench-sink speech-sink; do
  "${as_user[@]}" pw-cli create-node adapter "{ factory.name=support.null-audio-sink node.name=$sink
    media.class=Audio/Sink object.linger=true audio.position=[FL FR] }" >/dev/null
done
sleep 1

mkfifo "$runtime/display"
screen=${BENCH_SCREEN:-1920x1080}
[[ $screen =~ ^[0-9]+x[0-9]+$ ]] || { echo "BENCH_SCREEN must be WIDTHxHEIGHT" >&2; exit 2; }
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$runtime/display" >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 display <"$runtime/display"
export DISPLAY=:$display

"$build/bench/screen/zentrova-bench-screen" "$build/host/zentrova-painel" \
  "$build/bench/screen/zentrova-bench-panel" "$@"
