#!/usr/bin/env bash
# Builds the engine for Linux and for Windows and runs every test, the Windows ones under Wine;
# then builds it again with AddressSanitizer and UndefinedBehaviorSanitizer (in build/sanitize)
# and runs the unit and end-to-end tests on that build too, so that a read out of bounds or
# undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
bash scripts/setup.sh
# A file that differs from the project's format fails the run (scripts/format.sh --fix formats it).
bash scripts/format.sh
bash scripts/windows.sh
# A run cut short leaves no Wine process of the tests behind (a finished run leaves none anyway).
trap 'WINEPREFIX="$PWD/build/tests/wine/wine-prefix" wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The Windows program has no sanitizers: its tests under Wine ran above.
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE=ON -DQEL_WINDOWS_TESTS=OFF >&2
cmake --build build/sanitize -j"$BUILD_JOBS" >&2
ctest --test-dir build/sanitize --output-on-failure -j"$(nproc)"
