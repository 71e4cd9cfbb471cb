#!/usr/bin/env bash
# Installs the panel's Debian package the way an operator would and checks that the installed
# program starts and shows its first screen: `apt-get install ./zentrova-painel_…deb`, then
# /usr/bin/zentrova-painel under xvfb-run with no stored token, a screenshot of the display, and
# the token entry screen's pale background with a white card in the middle of the window.
#
# Usage: tools/check-deb.sh [path/to/zentrova-painel_0.1.0_<arch>.deb]
# Without an argument it builds the package with the release preset first. Needs root or sudo;
# it leaves the package installed. The display and the panel run as a throw-away unprivileged
# user made for the check and removed after it, as on a kiosk, never as root.
# Screenshot: $ZENTROVA_CHECK_SHOT (default /tmp/zentrova-painel-check.png).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

deb=${1:-}
if [ -z "$deb" ]; then
    tools/install-deps.sh build
    $sudo apt-get install -y -qq --no-install-recommends dpkg-dev >/dev/null
    cmake --preset release
    cmake --build --preset release --target package
    deb=build/release/zentrova-painel_0.1.0_$(dpkg --print-architecture).deb
fi
[ -f "$deb" ] || { echo "no package at $deb" >&2; exit 2; }
deb=$(readlink -f "$deb")

echo "== installing $deb"
$sudo apt-get update -qq
$sudo apt-get install -y -qq "$deb"
# What the check itself needs: a virtual display, a screenshot and a pixel reader.
$sudo apt-get install -y -qq --no-install-recommends xvfb xauth x11-apps imagemagick procps \
    passwd util-linux >/dev/null

owner=$(dpkg -S /usr/bin/zentrova-painel)
[ "${owner%%:*}" = zentrova-painel ] || { echo "/usr/bin/zentrova-painel is not from the package" >&2; exit 1; }

if command -v systemd-analyze >/dev/null; then
    echo "== checking the systemd units"
    systemd-analyze verify --man=no /usr/lib/systemd/user/zentrova-painel.service \
        /usr/lib/systemd/user/zentrova-painel-eglfs.service
fi

shot=${ZENTROVA_CHECK_SHOT:-/tmp/zentrova-painel-check.png}
work=$(mktemp -d)
# A fresh unprivileged user: no stored token, so the first screen is the token entry; none of
# the caller's own services (a speech-dispatcher already running, say) take part; and nothing of
# the check runs as root.
user=zentrova-check-$$
cleanup() {
    if id -u "$user" >/dev/null 2>&1; then
        for pid in $(ps -u "$user" -o pid= 2>/dev/null); do
            $sudo kill "$pid" 2>/dev/null || true
        done
        $sudo userdel "$user" 2>/dev/null || true
    fi
    $sudo rm -rf "$work"
}
trap cleanup EXIT
$sudo useradd --system --user-group --no-create-home --home-dir "$work/home" \
    --shell /usr/sbin/nologin "$user"
uid=$(id -u "$user")
[ "$uid" -ne 0 ] || { echo "the throw-away user is root" >&2; exit 1; }
mkdir -m 700 "$work/config" "$work/home" "$work/runtime"
chmod 711 "$work"

cat >"$work/run.sh" <<'INNER'
#!/usr/bin/env bash
# Runs inside xvfb-run: starts the panel, waits for its first screen, keeps the screenshot.
set -uo pipefail
work=$1
HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    /usr/bin/zentrova-painel &
panel=$!
# Neither the panel nor the display it draws on runs as root.
display=$(ps -eo pid=,uid=,args= | awk -v d="$DISPLAY" '$3 ~ /(^|\/)Xvfb$/ && $4 == d { print $1 ":" $2 }')
[ -n "$display" ] || { echo "no Xvfb found for display $DISPLAY"; kill "$panel"; exit 1; }
for entry in "$panel:$(ps -o uid= -p "$panel" | tr -d ' ')" $display; do
    if [ "${entry#*:}" = 0 ] || [ -z "${entry#*:}" ]; then
        echo "process ${entry%%:*} runs as root"
        kill "$panel" 2>/dev/null
        exit 1
    fi
done
echo "panel and Xvfb running as $(id -un) (uid $(id -u))"
pixel() { convert "$work/out/shot.xwd" -format "%[hex:p{$1,$2}]" info: 2>/dev/null | cut -c1-6; }
verdict="the window never showed the token entry screen"
for _ in $(seq 1 60); do
    sleep 1
    if ! kill -0 "$panel" 2>/dev/null; then
        verdict="the panel ended by itself"
        break
    fi
    # The window has no window manager to move it: it opens at the top left, 800 x 600.
    xwd -root -silent >"$work/out/shot.xwd" 2>/dev/null || continue
    bg_corners="$(pixel 8 8) $(pixel 791 8) $(pixel 8 591) $(pixel 791 591)"
    [ "$bg_corners" = "F7F8FB F7F8FB F7F8FB F7F8FB" ] || continue
    # A white card centred in the window: white inside its four edges, page colour just
    # outside them, the same distance out on either side.
    card="$(pixel 400 160) $(pixel 400 440) $(pixel 185 300) $(pixel 615 300)"
    around="$(pixel 400 120) $(pixel 400 480) $(pixel 150 300) $(pixel 650 300)"
    if [ "$card" = "FFFFFF FFFFFF FFFFFF FFFFFF" ] &&
        [ "$around" = "F7F8FB F7F8FB F7F8FB F7F8FB" ]; then
        verdict=ok
        break
    fi
done
convert "$work/out/shot.xwd" "$work/out/shot.png" 2>/dev/null || true
if kill -0 "$panel" 2>/dev/null; then
    kill "$panel"
    wait "$panel"
fi
# The speech service the panel started for this throw-away user ends with it.
for pid in $(ps -eo pid=,args= | awk -v w="$work/" 'index($0, w) && /speech-dispatcher/ { print $1 }'); do
    kill "$pid" 2>/dev/null
done
echo "$verdict"
[ "$verdict" = ok ]
INNER

chmod 755 "$work/run.sh"
$sudo chown -R "$user:$user" "$work/config" "$work/home" "$work/runtime"
# The screenshot and the display's files are the user's; a clean environment keeps the caller's
# display, session bus and settings out.
$sudo install -d -m 700 -o "$user" -g "$user" "$work/out"
run_as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u "$user" -- "$@"
    else
        sudo -u "$user" -- "$@"
    fi
}

echo "== starting the installed zentrova-painel as $user (uid $uid) under xvfb-run"
status=0
run_as_user env -i -C "$work/out" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    HOME="$work/home" TMPDIR="$work/out" \
    xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/run.sh" "$work" || status=$?
$sudo cp "$work/out/shot.png" "$shot" 2>/dev/null || true
if [ "$status" -eq 0 ]; then
    echo "== the installed panel shows the token entry screen (screenshot: $shot)"
else
    echo "== FAILED: see the screenshot $shot" >&2
    exit 1
fi
