#!/usr/bin/env bash
# Builds the release engine alone (no tests, no tools, no Windows program) and starts it: UCI on
# this terminal. scripts/test.sh builds everything else.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

InstallMissing g++ cmake make libgaviotatb-dev libfathom-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQEL_TESTS=OFF >&2
cmake --build build --target qel -j"$BUILD_JOBS" >&2
exec build/qel
