#!/usr/bin/env bash
# Builds the panel for arm64 (Raspberry Pi OS bookworm, Debian 12 arm64) on an amd64 Debian 12
# machine, writes the arm64 package and checks it, and runs the unit-labelled tests under qemu.
#
# Usage: tools/build-arm64.sh            (as root or with sudo)
# Output: build/arm64/zentrova-painel_0.1.0_arm64.deb
#
# Everything happens in a Debian 12 amd64 root made with debootstrap (default
# /var/tmp/zentrova-arm64-root, or $ZENTROVA_ARM64_ROOT), so this machine only gains debootstrap:
# inside it, Debian's cross compiler and the arm64 Qt packages beside the amd64 ones (multiarch;
# Qt's build tools run natively), and qemu-user to run the arm64 programs. The root is kept for
# the next run, which then only updates it. The source tree is mounted into it at /src.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${ZENTROVA_ARM64_ROOT:-/var/tmp/zentrova-arm64-root}
mirror=${ZENTROVA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
out=build/arm64

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=ZENTROVA_ARM64_ROOT,ZENTROVA_DEBIAN_MIRROR "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
start=$(date +%s)
step() { echo "== [$(($(date +%s) - start)) s] $*"; }

# The packages the native build and test configuration need (tools/install-deps.sh build test),
# read from that script so the lists never drift: libraries, Qt and QML packages for both
# architectures (arm64 to link and run, amd64 for Qt's build tools and their CMake files), the
# rest (compilers, tools the tests look for) natively.
native=$(bash "$src/tools/install-deps.sh" --list build test)
[ -n "$native" ] || { echo "no build package list in tools/install-deps.sh" >&2; exit 1; }
packages=(crossbuild-essential-arm64 qemu-user-static dpkg-dev desktop-file-utils)
for p in $native; do
    case "$p" in
    qt6-* | qml6-* | lib*) packages+=("$p" "$p:arm64") ;;
    g++) ;; # the cross compiler comes with crossbuild-essential-arm64
    *) packages+=("$p") ;;
    esac
done

if ! command -v debootstrap >/dev/null; then
    step "installing debootstrap on this machine"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

if [ ! -x "$root/usr/bin/apt-get" ]; then
    step "making a Debian 12 amd64 root in $root"
    rm -rf "$root"
    mkdir -p "$root"
    debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror" >"$root.debootstrap.log"
fi

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
bind() { # bind SOURCE TARGET
    mkdir -p "$2"
    mount --bind "$1" "$2"
    mounted+=("$2")
}
mkdir -p "$root/proc" "$root/src"
mount -t proc proc "$root/proc"
mounted+=("$root/proc")
bind /dev "$root/dev"
bind /dev/pts "$root/dev/pts"
bind "$src" "$root/src"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

step "installing the cross compiler and the amd64 and arm64 Qt packages in the root"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
in_root dpkg --add-architecture arm64
in_root dpkg --configure -a # an earlier run that was stopped half-way
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null

step "configuring $out (shipped settings, unit tests)"
in_root cmake -S /src -B "/src/$out" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=/src/cmake/toolchains/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DZENTROVA_BUILD_TESTS=ON -DZENTROVA_BUILD_TOOLS=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    >"$src/$out.configure.log" 2>&1 || { tail -40 "$src/$out.configure.log"; exit 1; }

# Only the program and the unit tests' programs: the other tests need a display, a sound
# server or local TLS servers, and do not run here.
unit_tests=$(in_root ctest --test-dir "/src/$out" -N -L '^unit$' | sed -nE 's/^ *Test +#[0-9]+: (tst_[a-z0-9_]+)$/\1/p')
step "building zentrova-painel and $(wc -w <<<"$unit_tests") unit test programs (log: $out.build.log)"
# shellcheck disable=SC2086 # one target per word
in_root nice -n 19 cmake --build "/src/$out" --target zentrova-painel $unit_tests \
    >"$src/$out.build.log" 2>&1 ||
    { grep -B2 -A20 -m3 'error' "$src/$out.build.log" | head -80; exit 1; }

step "writing and checking the arm64 package"
# The package check resolves the executable's libraries with the arm64 loader under qemu and
# reads their owners from the root's dpkg database.
in_root env ZENTROVA_DEB_ARCH=arm64 \
    ZENTROVA_LDD="qemu-aarch64-static /lib/ld-linux-aarch64.so.1 --list" \
    dpkg-architecture -aarm64 -c ctest --test-dir "/src/$out" -R '^tst_debpackage$' \
    --output-on-failure
cp "$src/$out/tests/packaging/deb/zentrova-painel_0.1.0_arm64.deb" "$src/$out/"
in_root dpkg-deb -f "/src/$out/zentrova-painel_0.1.0_arm64.deb" Package Version Architecture Depends

step "running the unit tests under qemu-aarch64"
in_root nice -n 19 ctest --test-dir "/src/$out" -L '^unit$' --output-on-failure \
    --timeout 900

step "done: $out/zentrova-painel_0.1.0_arm64.deb"
