#!/usr/bin/env bash
# Times qel-perft against Stockfish's "go perft" on the same positions, on this machine, now.
#
#   tools/bench-perft.sh BUILD_DIR [RUNS]
#
# BUILD_DIR holds a built qel-perft (this script builds nothing). RUNS (default 5) counted runs of
# each command follow one warm-up run, the two engines taking turns so that a drift in the machine's
# speed touches both alike. Stockfish is $STOCKFISH, else /usr/games/stockfish, else on the PATH.
#
# The figures are whole-process seconds, start-up included. Both count the last ply without
# making its moves: Stockfish generates legal moves only, qel-perft generates the pseudo-legal
# ones, as the search does, and tests each against the checks and pins of the position.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD_DIR [RUNS]" >&2
  exit 2
fi
perft="$1/qel-perft"
runs="${2:-5}"
stockfish="${STOCKFISH:-}"
if [[ -z "$stockfish" ]]; then
  if [[ -x /usr/games/stockfish ]]; then stockfish=/usr/games/stockfish; else stockfish="$(command -v stockfish || true)"; fi
fi
[[ -x "$perft" ]] || { echo "no qel-perft in $1" >&2; exit 2; }
[[ -n "$stockfish" && -x "$stockfish" ]] || { echo "no Stockfish found; set STOCKFISH" >&2; exit 2; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive number" >&2; exit 2; }

KIWIPETE='r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1'
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one engine on one position; leaves its node count in $work/nodes and appends
# "wall user+sys" to the file named by $1.
RunQel() {
  local times="$1" depth="$2" fen="$3"
  local TIMEFORMAT='%R %U %S'
  { time "$perft" "$depth" ${fen:+"$fen"} >"$work/out" 2>/dev/null; } 2>"$work/time"
  sed -n 's/^Nodes searched: //p' "$work/out" >"$work/nodes"
  tail -n 1 "$work/time" | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' >>"$times"
}

RunStockfish() {
  local times="$1" depth="$2" fen="$3"
  local position="position startpos"
  [[ -n "$fen" ]] && position="position fen $fen"
  local TIMEFORMAT='%R %U %S'
  { time printf '%s\ngo perft %s\nquit\n' "$position" "$depth" | "$stockfish" >"$work/out" 2>/dev/null; } 2>"$work/time"
  sed -n 's/^Nodes searched: //p' "$work/out" >"$work/nodes"
  tail -n 1 "$work/time" | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' >>"$times"
}

# Minimum and median of one column of a file of numbers.
MinMedian() {
  cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END {
    median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%8.3f %8.3f", v[1], median }'
}

Median() {
  cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END {
    printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

Bench() {
  local name="$1" depth="$2" fen="$3"
  : >"$work/qel" && : >"$work/sf"
  RunQel "$work/warm" "$depth" "$fen"
  RunStockfish "$work/warm" "$depth" "$fen"
  local qelNodes sfNodes
  for ((i = 0; i < runs; i++)); do
    RunQel "$work/qel" "$depth" "$fen"
    qelNodes="$(cat "$work/nodes")"
    RunStockfish "$work/sf" "$depth" "$fen"
    sfNodes="$(cat "$work/nodes")"
  done
  printf '%-22s %-10s %11s  %s  %s\n' "$name" qel "$qelNodes" "$(MinMedian "$work/qel" 1)" "$(MinMedian "$work/qel" 2)"
  printf '%-22s %-10s %11s  %s  %s\n' "$name" stockfish "$sfNodes" "$(MinMedian "$work/sf" 1)" "$(MinMedian "$work/sf" 2)"
  [[ "$qelNodes" == "$sfNodes" ]] || echo "  node counts differ!"
  awk -v q="$(Median "$work/qel" 1)" -v s="$(Median "$work/sf" 1)" \
    'BEGIN { printf "  qel / stockfish, median wall: %.2f\n", (s > 0 ? q / s : 0) }'
}

echo "$runs runs each after one warm-up; seconds, whole process"
printf '%-22s %-10s %11s  %8s %8s  %8s %8s\n' benchmark engine nodes "wall min" median "cpu min" median
Bench "startpos perft 6" 6 ""
Bench "kiwipete perft 5" 5 "$KIWIPETE"
