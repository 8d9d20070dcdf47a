#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64: qel.exe and the tools (qel-perft.exe,
# qel-bench.exe, qel-eval.exe, qel-book.exe), linked statically, into BUILD_DIR (default
# build-windows/ in the repository). Installs the cross compiler when it is missing.
#   bash scripts/windows.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath -m "${1:-$(dirname "$0")/../build-windows}")
cd "$(dirname "$0")/.."
source scripts/common.sh

InstallMissing g++-mingw-w64-x86-64-posix cmake make

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" -j"$BUILD_JOBS" >&2
