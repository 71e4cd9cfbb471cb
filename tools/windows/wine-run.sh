#!/usr/bin/env bash
# Runs a program of the Windows build under Wine's 64-bit loader (the `wine` wrapper wants the
# 32-bit part, which a 64-bit-only prefix lacks), with Qt's and the MinGW runtime's DLLs on its
# path. The cross build's CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs the tests through it.
# Wine prefix: $ZENTROVA_WINEPREFIX, else ROOT/wine (ROOT as in tools/build-windows.sh).
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
root=${ZENTROVA_QT_WIN_ROOT:-$(dirname "$src")/qt-win}
export WINEPREFIX=${ZENTROVA_WINEPREFIX:-$root/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Mono or Gecko, which nothing here uses.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
WINEPATH="$(windows_path "$root/prefix/bin");$(windows_path /usr/lib/gcc/x86_64-w64-mingw32/12-posix)"
WINEPATH+=";$(windows_path /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    WINEARCH=win64 /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
fi
exec /usr/lib/wine/wine64 "$@"
