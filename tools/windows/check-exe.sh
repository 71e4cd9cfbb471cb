#!/usr/bin/env bash
# Checks what a Windows program of the panel shows the system, from its file alone: the GUI
# subsystem (no console window), the version information, and an icon group of 16, 24, 32, 48,
# 64 and 256 px. Usage: check-exe.sh PROGRAM.exe DESCRIPTION VERSION
set -euo pipefail
exe=$1
description=$2
version=$3
fail() { echo "$exe: $*" >&2; exit 1; }

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' <<<"$headers" || fail "not a GUI subsystem program"

# The version block's strings are UTF-16, each name followed by its value; a name's line may
# begin with bits of the block's binary header.
strings=$(wrestool -x --raw --type=version "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr '\0' '\n' |
    grep -v '^$') || fail "no version information"
for pair in "FileDescription=$description" "ProductName=Zentrova Painel" "CompanyName=Zentrova" \
    "FileVersion=$version" "ProductVersion=$version"; do
    key=${pair%%=*}
    value=${pair#*=}
    [ "$(grep -A1 -- "$key\$" <<<"$strings" | sed -n 2p)" = "$value" ] ||
        fail "version information lacks $key \"$value\""
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wrestool -x --type=group_icon "$exe" >"$work/icon.ico" || fail "no icon group"
sizes=$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | xargs)
[ "$sizes" = "16 24 32 48 64 256" ] || fail "icon sizes are \"$sizes\", not 16 24 32 48 64 256"
echo "$exe: GUI subsystem, \"$description\" $version, icons $sizes"
