#!/usr/bin/env bash
# Builds the Debian package from this build tree with CPack and checks what it holds: control
# fields, that every library the executable links and every QML module the screens import is
# a dependency, the exact file list, modes, and the start-up entries.
# Usage: inspect-deb.sh CPACK CPACK_CONFIG OUT_DIR APP_ID QML_SOURCE_DIR QMLIMPORTSCANNER QML_DIR
set -euo pipefail
cpack=$1 config=$2 out=$3 app_id=$4 qml_sources=$5 scanner=$6 qml_dir=$7

failures=0
checks=0
check() { # check "what" command...
    local what=$1
    shift
    checks=$((checks + 1))
    if "$@"; then return 0; fi
    echo "FAIL: $what"
    failures=$((failures + 1))
}

rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$config" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    echo "FAIL: cpack did not build the package"
    exit 1
}
# A package built for another architecture names it, and the command that lists the libraries
# its executable loads (its own dynamic loader, under an emulator).
arch=${ZENTROVA_DEB_ARCH:-$(dpkg --print-architecture)}
read -ra ldd_command <<<"${ZENTROVA_LDD:-ldd}"
deb="$out/zentrova-painel_0.1.0_${arch}.deb"
[ -f "$deb" ] || { ls "$out"; echo "FAIL: $deb was not written"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
check "Package is zentrova-painel" [ "$(field Package)" = zentrova-painel ]
check "Version is 0.1.0" [ "$(field Version)" = 0.1.0 ]
check "Architecture is $arch" [ "$(field Architecture)" = "$arch" ]
check "Maintainer has a name and an address" \
    grep -Eq '^[^<]+ <[^@> ]+@[^> ]+>$' <<<"$(field Maintainer)"
check "Description has a summary and a long text" \
    [ "$(field Description | head -1)" = "Painel de chamada de senhas da Zentrova" -a \
      "$(field Description | wc -l)" -ge 2 ]
check "Section is misc" [ "$(field Section)" = misc ]

# Names of every package Depends allows, alternatives included, versions dropped.
depends=$(field Depends | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/^ +//; s/ +$//; s/:.*$//' |
    grep -v '^$' | sort -u)
depends_on() { grep -qx "$1" <<<"$depends"; }

extract="$out/root"
dpkg-deb -x "$deb" "$extract"
binary="$extract/usr/bin/zentrova-painel"
check "the executable is packaged" [ -x "$binary" ]

# Every shared library the executable links directly must come from a dependency.
needed=$(readelf -d "$binary" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
check "the executable links libraries" [ -n "$needed" ]
resolved=$("${ldd_command[@]}" "$binary")
for lib in $needed; do
    path=$(awk -v lib="$lib" '$1 == lib && $3 ~ /^\// { print $3 }' <<<"$resolved")
    if [ -z "$path" ]; then
        check "$lib resolves on this machine" false
        continue
    fi
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null || true)
    owner=${owner%%:*}
    check "$lib (from ${owner:-no package}) is a dependency" depends_on "$owner"
done

check "the panel suspends the X server's screen saver: libxcb-screensaver0 is a dependency" \
    depends_on libxcb-screensaver0
check "the panel holds off a Wayland compositor's blanking: libwayland-client0 is a dependency" \
    depends_on libwayland-client0

# Every QML module the screens import (with their own imports) that Qt installs as a module
# folder must come from a dependency; modules built into the Qt libraries have no qmldir.
imports=$("$scanner" -rootPath "$qml_sources" -importPath "$qml_dir" |
    sed -nE 's/^ *"path": "(.*)",?$/\1/p' | sort -u)
check "the screens import Qt's QML modules" grep -q "^$qml_dir/QtQuick\$" <<<"$imports"
for path in $imports; do
    [ -f "$path/qmldir" ] || continue
    owner=$(dpkg -S "$path/qmldir" 2>/dev/null || true)
    owner=${owner%%:*}
    check "QML module $path (from ${owner:-no package}) is a dependency" depends_on "$owner"
done

# Loaded by Qt at run time, so no scan finds them: the window-system plugins (xcb and eglfs;
# Wayland, on which the panel keeps the compositor from blanking) and the QtQml module's own
# imports.
for pkg in qt6-qpa-plugins qt6-wayland qml6-module-qtqml \
    qml6-module-qtqml-models qml6-module-qtqml-workerscript; do
    check "$pkg is a dependency" depends_on "$pkg"
done
check "no font package is needed" bash -c "! grep -q '^fonts-' <<<'$depends'"
recommends=$(field Recommends)
check "speech-dispatcher with a voice is recommended" \
    grep -q 'speech-dispatcher-espeak-ng' <<<"$recommends"

# The exact list of files, so nothing is missing and nothing else (tools, tests) slips in.
expected=$(
    echo ./usr/bin/zentrova-painel
    echo "./usr/share/applications/$app_id.desktop"
    echo "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    for size in 16 24 32 48 64 128 256; do
        echo "./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
    echo ./usr/lib/systemd/user/zentrova-painel.service
    echo ./usr/lib/systemd/user/zentrova-painel-eglfs.service
    echo ./usr/share/zentrova-painel/autostart/zentrova-painel.desktop
)
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 ~ /^-/ { print $6 }' <<<"$listing" | sort)
if [ "$files" != "$(sort <<<"$expected")" ]; then
    diff <(sort <<<"$expected") <(echo "$files") || true
    check "the package holds exactly the expected files" false
fi
mode_of() { awk -v f="$1" '$6 == f { print $1 " " $2 }' <<<"$listing"; }
check "the executable is rwxr-xr-x root/root" \
    [ "$(mode_of ./usr/bin/zentrova-painel)" = "-rwxr-xr-x root/root" ]
check "the user unit is rw-r--r-- root/root" \
    [ "$(mode_of ./usr/lib/systemd/user/zentrova-painel.service)" = "-rw-r--r-- root/root" ]
check "the executable is stripped" bash -c "! readelf -S '$binary' | grep -q '\.debug_info'"

# Start-up entries.
has_line() { grep -qx "$2" "$extract/$1"; }
unit=usr/lib/systemd/user/zentrova-painel.service
# Both units: the packaged program by its full path, restarted when it ends or its watchdog
# starves, never faster than every 10 s.
supervised=("Type=notify" "NotifyAccess=main" "WatchdogSec=30" \
    "ExecStart=/usr/bin/zentrova-painel" "Restart=always" "RestartSec=10")
for line in "PartOf=graphical-session.target" "After=graphical-session.target" \
    "${supervised[@]}" "WantedBy=graphical-session.target"; do
    check "the user unit says $line" has_line "$unit" "$line"
done
eglfs=usr/lib/systemd/user/zentrova-painel-eglfs.service
for line in "Environment=QT_QPA_PLATFORM=eglfs" "${supervised[@]}" "WantedBy=default.target"; do
    check "the EGLFS unit says $line" has_line "$eglfs" "$line"
done
check "the panel tells systemd it is ready and alive: libsystemd0 is a dependency" \
    depends_on libsystemd0
desktop="usr/share/applications/$app_id.desktop"
autostart=usr/share/zentrova-painel/autostart/zentrova-painel.desktop
for entry in "$desktop" "$autostart"; do
    check "$entry is a valid desktop entry" desktop-file-validate "$extract/$entry"
    check "$entry starts zentrova-painel" has_line "$entry" "Exec=zentrova-painel"
    check "$entry names the packaged icon" has_line "$entry" "Icon=$app_id"
done
check "the autostart entry stays out of the menus" has_line "$autostart" "NoDisplay=true"
check "nothing starts the panel by itself: no file under /etc" \
    bash -c "! grep -q ' \./etc/' <<<'$listing'"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
