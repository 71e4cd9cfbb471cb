#!/usr/bin/env bash
# Installs what is missing, builds the panel against the local simulator, starts the simulator
# and opens the panel. Type the demo token shown below into the panel.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tools/install-deps.sh build demo
cmake --preset demo
cmake --build --preset demo

build/demo/tools/sim/zentrova-sim --port 8443 --control-port 8444 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
# Wait until the simulator listens, so the panel's first load finds it.
for _ in $(seq 1 50); do
    if (exec 3<>/dev/tcp/127.0.0.1/8443) 2>/dev/null; then break; fi
    sleep 0.1
done

echo
echo "Demo token: demo-painel-42   (calls arrive every few seconds; Ctrl+C ends the demo)"
echo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    build/demo/host/zentrova-painel
else
    echo "No display found: running headless under xvfb-run."
    xvfb-run -a -s "-screen 0 1920x1080x24" build/demo/host/zentrova-painel
fi
