#!/usr/bin/env bash
# Builds the engine for Linux and for Windows and runs every test, the Windows ones under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/windows.sh
# A run cut short leaves no Wine process of the tests behind (a finished run leaves none anyway).
trap 'WINEPREFIX="$PWD/build/tests/wine/wine-prefix" wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir build --output-on-failure -j"$(nproc)"
