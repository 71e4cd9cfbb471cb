#!/usr/bin/env bash
# Installs what is missing, builds everything with the shipped settings and runs the whole suite.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tools/install-deps.sh build test
cmake --preset test
cmake --build --preset test
ctest --preset test "$@"
