#!/usr/bin/env bash
# Usage: run-under-sway.sh PROGRAM [ARGUMENTS...]
# Runs a test program as a client of a private, headless sway (no GPU, no input devices) and
# exits with its status. sway starts the program itself once its socket is up, so nothing waits
# for it. sway refuses to run as root: under root, sway and the program run as nobody. Without
# sway the program runs alone with ZENTROVA_NO_COMPOSITOR=1 set, so that it can skip.
set -euo pipefail

if ! command -v sway >/dev/null; then
    ZENTROVA_NO_COMPOSITOR=1 QT_QPA_PLATFORM=offscreen exec "$@"
fi

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
as=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$runtime"
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

{
    echo '#!/usr/bin/env bash'
    printf 'QT_QPA_PLATFORM=wayland '
    printf '%q ' "$@"
    echo
    echo "echo \$? >$runtime/status"
    echo 'swaymsg exit'
} >"$runtime/run"
chmod 755 "$runtime/run"
echo "exec $runtime/run" >"$runtime/config"

env HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman "${as[@]}" sway --config "$runtime/config" 2>"$runtime/sway.log" || true
if [ ! -s "$runtime/status" ]; then
    echo "sway did not run the test program; its log:" >&2
    cat "$runtime/sway.log" >&2
    exit 1
fi
exit "$(cat "$runtime/status")"
