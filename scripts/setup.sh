#!/usr/bin/env bash
# Installs what the builds and the tests need (when missing) and builds everything into build/.
# The MinGW-w64 cross compiler and Wine are for the Windows program (scripts/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

InstallMissing g++ cmake make clang-format libgtest-dev libgaviotatb-dev gaviotatb libfathom-dev fathom g++-mingw-w64-x86-64-posix wine wine64
# clang and its fuzzer runtime build the fuzz targets (scripts/fuzz.sh).
InstallMissing clang libclang-rt-14-dev

# Tests on, whatever an earlier scripts/play.sh left in the cache.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQEL_TESTS=ON >&2
cmake --build build -j"$BUILD_JOBS" >&2
