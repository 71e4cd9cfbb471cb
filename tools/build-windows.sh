#!/usr/bin/env bash
# Builds the panel for 64-bit Windows on a Debian 12 amd64 machine: first Qt 6.4.2 for
# x86_64-w64-mingw32 (once; a finished module is reused, an interrupted one resumes), then the
# panel and its unit tests.
#
# Usage: tools/build-windows.sh --sources DIR [--root DIR] [--jobs N] [--qt-only]
#   --sources DIR  the archives named in tools/windows/qt-sources.sha256 (checked before use)
#   --root DIR     where Qt's sources, build folders and prefix live (default: ../qt-win beside
#                  this checkout, or $ZENTROVA_QT_WIN_ROOT); kept between runs
#   --jobs N       parallel compile jobs (default 2)
#   --qt-only      stop once Qt is installed
# Output: build/windows: the panel (host/zentrova-painel.exe), its unit tests (run under Wine with
# `ctest -L unit`), stage/ (what the installer installs) and zentrova-painel-<version>-setup.exe
#
# Every build step runs under nice 19 in its own process group, whose id is in ROOT/build.pgid
# while it runs, so a busy machine can pause it (kill -STOP -PGID) and continue it (kill -CONT).
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${ZENTROVA_QT_WIN_ROOT:-$(dirname "$src")/qt-win}
sources=""
jobs=2
qt_only=""
while [ $# -gt 0 ]; do
    case "$1" in
    --sources) sources=$(cd "$2" && pwd); shift 2 ;;
    --root) root=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --qt-only) qt_only=1; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
mkdir -p "$root"
root=$(cd "$root" && pwd)
prefix=$root/prefix
start=$(date +%s)
step() { echo "== [$(($(date +%s) - start)) s] $*"; }

# In the order they depend on each other. qtspeech carries the SAPI engine the panel speaks through;
# qthttpserver is for the tests' simulator only and is not shipped. Qt Multimedia comes last: it
# leans most on MinGW's copy of the Windows media headers.
modules=(qtbase qtshadertools qtdeclarative qtwebsockets qthttpserver qt5compat qtspeech
    qtmultimedia)
# shellcheck disable=SC2034 # read through ${m}_options below
qtbase_options=(-DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_widgets=OFF -DFEATURE_sql=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF -DFEATURE_vulkan=OFF
    # Debian's source lacks wintab.h, which tablet events need.
    -DFEATURE_tabletevent=OFF
    # The Windows platform plugin of 6.4.2 does not compile without OpenGL; dynamic picks the
    # driver's or Mesa's at run time.
    -DINPUT_opengl=dynamic
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_zstd=OFF -DFEATURE_libproxy=OFF)
# The panel uses no Qt Quick Controls, particles or QML tooling.
# shellcheck disable=SC2034
qtdeclarative_options=(-DFEATURE_qml_debug=OFF -DFEATURE_qml_profiler=OFF -DFEATURE_qml_preview=OFF
    -DFEATURE_quick_particles=OFF -DFEATURE_quick_designer=OFF
    -DFEATURE_quickcontrols2_fusion=OFF -DFEATURE_quickcontrols2_imagine=OFF
    -DFEATURE_quickcontrols2_material=OFF -DFEATURE_quickcontrols2_universal=OFF
    -DFEATURE_quickcontrols2_windows=OFF)
# shellcheck disable=SC2034
qtmultimedia_options=(-DFEATURE_spatialaudio=OFF -DFEATURE_ffmpeg=OFF)

if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null; then
    bash "$src/tools/install-deps.sh" build windows
fi

# Qt: unpack, configure, build and install each module not yet in the prefix.
archive_of() { # the archive name for a module, as listed in the checksum file
    case "$1" in
    qtbase) echo "qt6-base_6.4.2+dfsg.orig.tar.xz" ;;
    *) echo "$1-everywhere-src-6.4.2.tar.xz" ;;
    esac
}
unpack() { # unpack MODULE: its source folder under ROOT/src, once
    local m=$1 dir=$root/src/$1-everywhere-src-6.4.2
    [ -f "$dir/.unpacked" ] && return 0
    [ -n "$sources" ] || { echo "Qt's $m is not unpacked in $root/src: give --sources DIR" >&2; exit 1; }
    step "unpacking $m"
    rm -rf "$dir"
    mkdir -p "$root/src"
    tar xf "$sources/$(archive_of "$m")" -C "$root/src"
    if [ "$m" = qtbase ]; then
        # Debian's security fixes to 6.4.2 (the Debian-specific build patches are for Linux).
        local deb
        deb=$(mktemp -d)
        tar xf "$sources/qt6-base_6.4.2+dfsg-10.debian.tar.xz" -C "$deb"
        for p in cve-2023-32762.diff cve-2023-32763.diff cve-2023-33285.diff cve-2023-24607.patch; do
            patch -d "$dir" -p1 --forward --quiet <"$deb/debian/patches/$p"
        done
        rm -rf "$deb"
    fi
    touch "$dir/.unpacked"
}
in_group() { # run a command niced in its own process group, its id in ROOT/build.pgid
    # shellcheck disable=SC2016
    setsid bash -c 'export ZENTROVA_BUILD_PGID=$$; exec nice -n 19 "$@"' in_group "$@" &
    local pid=$!
    echo "$pid" >"$root/build.pgid"
    local rc=0
    wait "$pid" || rc=$?
    rm -f "$root/build.pgid"
    return "$rc"
}
# The toolchain file and the compiler launcher are copied beside the prefix: Qt's own toolchain
# file and the build folders name them by path, so they must not depend on this checkout. Ninja
# gives each compile a process group of its own; the launcher brings it back into the build's.
toolchain=$root/toolchain-mingw-w64-x86_64.cmake
launcher=$root/in-build-group
cmp -s "$src/tools/windows/mingw-w64-x86_64.cmake" "$toolchain" ||
    cp "$src/tools/windows/mingw-w64-x86_64.cmake" "$toolchain"
cmp -s "$src/tools/windows/in-build-group" "$launcher" || cp "$src/tools/windows/in-build-group" "$launcher"
with_launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")

if [ -n "$sources" ]; then
    step "checking the source archives in $sources"
    (cd "$sources" && sha256sum --quiet -c "$src/tools/windows/qt-sources.sha256")
fi
for m in "${modules[@]}"; do
    if [ -f "$prefix/.installed-$m" ]; then
        continue
    fi
    unpack "$m"
    build=$root/build/$m
    mkdir -p "$build" "$root/logs"
    opts_var="${m}_options[@]"
    opts=("${!opts_var-}")
    [ -n "${opts[*]}" ] || opts=()
    if [ "$m" = qtbase ]; then
        common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix"
            -DBUILD_SHARED_LIBS=ON)
    else
        common=(-DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake")
    fi
    if [ ! -f "$build/build.ninja" ]; then
        step "configuring $m"
        in_group cmake -G Ninja -S "$root/src/$m-everywhere-src-6.4.2" -B "$build" "${common[@]}" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
            "${with_launcher[@]}" "${opts[@]}" >"$root/logs/$m.configure.log" 2>&1 ||
            { tail -40 "$root/logs/$m.configure.log" >&2; exit 1; }
    fi
    step "building $m (log: $root/logs/$m.log)"
    t=$(date +%s)
    in_group ninja -C "$build" -j"$jobs" >>"$root/logs/$m.log" 2>&1 ||
        { tail -40 "$root/logs/$m.log" >&2; exit 1; }
    in_group ninja -C "$build" install >>"$root/logs/$m.log" 2>&1 ||
        { tail -40 "$root/logs/$m.log" >&2; exit 1; }
    echo "$(($(date +%s) - t))" >"$prefix/.installed-$m"
    step "installed $m in $(cat "$prefix/.installed-$m") s"
done
[ -n "$qt_only" ] && exit 0

# The panel. The icon renderer runs on this machine, so it comes from a native build.
step "building the icon renderer natively"
native=$src/build/windows-host-tools
cmake -G Ninja -S "$src" -B "$native" -DCMAKE_BUILD_TYPE=Release -DZENTROVA_BUILD_TESTS=OFF \
    -DZENTROVA_BUILD_TOOLS=OFF "${with_launcher[@]}" >/dev/null
in_group cmake --build "$native" --target zentrova-iconrender -j"$jobs"

step "building the panel and its unit tests for Windows"
out=$src/build/windows
cmake -G Ninja -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DZENTROVA_ICONRENDER="$native/host/zentrova-iconrender" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$src/tools/windows/wine-run.sh" \
    "${with_launcher[@]}" >/dev/null
in_group cmake --build "$out" -j"$jobs"
version=$(sed -n 's/^project(ZentrovaPainel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
"$src/tools/windows/check-exe.sh" "$out/host/zentrova-painel.exe" "Zentrova Painel" "$version"
"$src/tools/windows/check-exe.sh" "$out/host/zentrova-painel-guard.exe" \
    "Supervisor do Zentrova Painel" "$version"

# What the installer installs: the two programs, the plugins and QML modules the panel loads,
# and the DLLs all of these import, found by walking their import tables; nothing more.
step "staging the installed files"
stage=$out/stage
rm -rf "$stage"
mkdir -p "$stage"
cp "$out/host/zentrova-painel.exe" "$out/host/zentrova-painel-guard.exe" "$stage/"
for plugin in platforms/qwindows.dll tls/qschannelbackend.dll texttospeech/qtexttospeech_sapi.dll; do
    install -D -m 644 "$prefix/plugins/$plugin" "$stage/plugins/$plugin"
done
/usr/lib/qt6/libexec/qmlimportscanner -rootPath "$src/ui" -importPath "$prefix/qml" |
    python3 -c 'import json, sys
for m in json.load(sys.stdin):
    if m.get("type") == "module" and m.get("path", "").startswith(sys.argv[1] + "/"):
        print(m["path"])' "$prefix/qml" | sort -u |
    while read -r module; do
        dest=$stage/qml/${module#"$prefix/qml/"}
        mkdir -p "$dest"
        find "$module" -maxdepth 1 -type f \( -name qmldir -o -name '*.dll' -o -name '*.qml' \
            -o -name '*.qmltypes' \) -exec cp {} "$dest/" \;
    done
dll_dirs=("$prefix/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
mapfile -t pending < <(find "$stage" -iname '*.exe' -o -iname '*.dll')
while [ ${#pending[@]} -gt 0 ]; do
    binary=${pending[0]}
    pending=("${pending[@]:1}")
    for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
        [ -n "$(find "$stage" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
        for dir in "${dll_dirs[@]}"; do
            found=$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit)
            if [ -n "$found" ]; then
                cp "$found" "$stage/"
                pending+=("$stage/$(basename "$found")")
                break
            fi
        done # not found: a DLL of Windows itself
    done
done
# Qt finds its plugins and QML modules beside the program, wherever it is installed.
printf '[Paths]\nPrefix=.\nPlugins=plugins\nQmlImports=qml\n' >"$stage/qt.conf"

setup=$out/zentrova-painel-$version-setup.exe
step "making the installer"
makensis -V2 -DSTAGE="$stage" -DVERSION="$version" -DICON="$out/host/icons/zentrova-painel.ico" \
    -DOUTFILE="$setup" "$src/packaging/windows/zentrova-painel.nsi"
step "done: $setup ($(du -k "$setup" | cut -f1) KiB; $(find "$stage" -type f | wc -l) files installed)"
