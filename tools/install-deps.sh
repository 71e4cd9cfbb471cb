#!/usr/bin/env bash
# Installs the Debian 12 packages the panel needs. Usage: install-deps.sh [--list] [build|test|demo|fuzz|bench|windows]...
# Does nothing when everything is already there, so the README commands stay cheap to rerun.
set -euo pipefail

build=(cmake ninja-build g++ pkg-config openssl
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-websockets-dev qt6-multimedia-dev
  qt6-speech-dev libspeechd-dev qt6-httpserver-dev qt6-5compat-dev qt6-svg-dev libgl-dev libsystemd-dev
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtquick-shapes
  qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qt5compat-graphicaleffects
  qt6-qpa-plugins libxcb-screensaver0-dev libwayland-dev wayland-protocols fonts-manrope
  fonts-jetbrains-mono)
# sway, headless, is the Wayland compositor the idle-inhibit test runs against; qt6-wayland lets
# Qt run on it. The speech service with espeak-ng is what the speech engine is tested against.
test=(qml6-module-qttest xvfb xauth libgl1-mesa-dri sox clang-format dpkg-dev desktop-file-utils
  pipewire-bin pipewire-pulse wireplumber sway qt6-wayland dbus-daemon speech-dispatcher
  speech-dispatcher-espeak-ng)
# clang and its runtimes for the libFuzzer targets (the sanitizer build uses g++'s own).
fuzz=(clang libclang-rt-14-dev)
# procps (ps) and time for the benchmarks; for the on-screen ones Xvfb and Mesa, a private
# D-Bus session and PipeWire (a null sink the audio thread renders into), and the speech service.
bench=(procps xvfb xauth libgl1-mesa-dri time dbus-daemon pipewire-bin pipewire-pulse wireplumber
  qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng)
demo=(xvfb xauth libgl1-mesa-dri qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng)
# The Windows build (tools/build-windows.sh): the MinGW-w64 cross compiler with POSIX threads
# (Qt needs std::thread); Qt's host tools (moc, rcc from the build set, qmlcachegen, qsb); Wine
# to run the tests and the panel, on Xvfb with PipeWire; NSIS for the installer; icoutils to
# check the programs' icons and version information; dpkg-dev for apt-get source (qtbase's
# source package); perl and python3 for Qt's own build.
windows=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 nsis icoutils dpkg-dev perl
  python3 xz-utils qt6-shadertools-dev qt6-declarative-dev-tools xvfb xauth pipewire-bin
  pipewire-pulse wireplumber)

want=("${build[@]}")
list=""
for set in "$@"; do
  case "$set" in
    --list) list=1 ;; # print the packages instead of installing them
    build) ;;
    test) want+=("${test[@]}") ;;
    demo) want+=("${demo[@]}") ;;
    fuzz) want+=("${fuzz[@]}") ;;
    bench) want+=("${bench[@]}") ;;
    windows) want+=("${windows[@]}") ;;
    *) echo "unknown package set: $set" >&2; exit 2 ;;
  esac
done
if [ -n "$list" ]; then
  printf '%s\n' "${want[@]}"
  exit 0
fi

# qtbase's Windows build starts from Debian's source package: apt-get source needs a deb-src line.
# shellcheck disable=SC2199
if [[ " $@ " == *" windows "* ]] && ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm bookworm-updates' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
    $sudo tee /etc/apt/sources.list.d/zentrova-src.sources >/dev/null
  $sudo apt-get update -qq
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
