#!/usr/bin/env bash
# Installs what is missing, builds the panel against the local simulator, starts the simulator
# and opens the panel. Type the demo token shown below into the panel.
#
#   tools/demo.sh                  the simulator first, then the panel
#   tools/demo.sh --offline-start  a panel PC that boots before its network: the panel starts
#                                  already paired (demo token stored in a throw-away folder)
#                                  while nothing answers, shows its loading screen, and pairs
#                                  itself back when the simulator comes up 20 s later
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
offline_start=0
case "${1:-}" in
    "") ;;
    --offline-start) offline_start=1 ;;
    *) echo "usage: $0 [--offline-start]" >&2; exit 2 ;;
esac
tools/install-deps.sh build demo
cmake --preset demo
cmake --build --preset demo

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

start_sim() {
    build/demo/tools/sim/zentrova-sim --port 8443 --control-port 8444 &
    pids+=($!)
    # Wait until the simulator listens, so the panel's next load finds it.
    for _ in $(seq 1 50); do
        if (exec 3<>/dev/tcp/127.0.0.1/8443) 2>/dev/null; then break; fi
        sleep 0.1
    done
}

panel=(build/demo/host/zentrova-painel)
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running headless under xvfb-run."
    panel=(xvfb-run -a -s "-screen 0 1920x1080x24" "${panel[@]}")
fi

if [ "$offline_start" -eq 0 ]; then
    start_sim
    echo
    echo "Demo token: demo-painel-42   (calls arrive every few seconds; Ctrl+C ends the demo)"
    echo
    "${panel[@]}"
    exit 0
fi

# The operator's own stored token stays untouched: this run keeps its token elsewhere.
config=$(mktemp -d)
trap 'cleanup; rm -rf "$config"' EXIT
mkdir -m 700 "$config/zentrova-painel"
(umask 077 && printf '{"device_token": "demo-painel-42"}\n' >"$config/zentrova-painel/device.json")
echo
echo "The panel starts paired while nothing answers: it shows its loading screen and tries again"
echo "after 2, 4, 8 and 16 s. The simulator comes up in 20 s; the panel pairs itself back at 30 s."
echo
XDG_CONFIG_HOME="$config" "${panel[@]}" &
panel_pid=$!
pids+=("$panel_pid")
sleep 20
echo "Starting the simulator now (Ctrl+C ends the demo)."
start_sim
wait "$panel_pid"
