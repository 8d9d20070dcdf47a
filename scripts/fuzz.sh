#!/usr/bin/env bash
# Runs the fuzz targets of tests/fuzz with libFuzzer, by hand: builds them with clang into
# build/fuzz, then runs each for SECONDS (default 60) on a copy of its seed corpus.
#   bash scripts/fuzz.sh [SECONDS] [TARGET ...]     targets: fen uci book_reader book_builder
# New inputs gather in build/fuzz/corpus/TARGET; a finding is written to build/fuzz/findings/
# and ends that target's run. The test suite replays only the seeds in tests/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fen uci book_reader book_builder)

source scripts/common.sh

bash scripts/setup.sh  # installs clang when it is missing
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_FUZZ=ON >&2
cmake --build build/fuzz -j"$BUILD_JOBS" >&2

# Absolute paths: each target works in a new empty folder of its own.
out="$(pwd)/build/fuzz"
mkdir -p "$out/findings"
status=0
for target in "${targets[@]}"; do
  corpus="$out/corpus/$target"
  mkdir -p "$corpus"
  cp -n tests/fuzz/corpus/"$target"/* "$corpus"/
  echo "== $target: $seconds s" >&2
  dictionary=()
  [ -f tests/fuzz/"$target".dict ] && dictionary=(-dict="$(pwd)/tests/fuzz/$target.dict")
  # Standard error of the target (the book builder's reports) is closed; libFuzzer's own stays.
  # The UCI target may map a 1 GB hash table.
  "$out"/tests/fuzz/qel-fuzz-"$target" "$corpus" "${dictionary[@]}" -max_total_time="$seconds" -timeout=20 \
    -max_len=4096 -rss_limit_mb=4096 -close_fd_mask=2 -artifact_prefix="$out/findings/$target-" \
    -print_final_stats=1 &
  fuzzer=$!
  wait "$fuzzer" || status=1
  # Names of the shared tables that a finding left behind (the instance name is the fuzzer's id).
  rm -f /dev/shm/qel_"$fuzzer"_*
done
exit $status
