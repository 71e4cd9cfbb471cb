#!/usr/bin/env bash
# Installs what is missing, builds everything with the shipped settings and runs the whole suite,
# then builds again with AddressSanitizer and UndefinedBehaviorSanitizer (the `asan` preset)
# and runs the unit-labelled tests under them. Arguments go to the first ctest run only.
# ZENTROVA_SANITIZERS=0 skips the second pass.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tools/install-deps.sh build test
cmake --preset test
cmake --build --preset test
ctest --preset test "$@"
if [ "${ZENTROVA_SANITIZERS:-1}" != 0 ]; then
  cmake --preset asan
  cmake --build --preset asan
  ctest --preset asan
fi
