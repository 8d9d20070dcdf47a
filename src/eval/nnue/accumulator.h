// The network's first-layer sums, kept per ply: a move pushes a record of the pieces it changes,
// and its sums are worked out from the ply before only when the position is evaluated; a take-back
// pops it. The root, and a line past the stack, read the board whole.
#pragma once
#include <cstdint>

#include "base/check.h"
#include "base/constants.h"
#include "board/types.h"
#include "eval/nnue/network.h"

struct PieceChange {
  uint8_t colour;
  uint8_t piece;  // PAWN .. KING
  uint8_t square;
};

struct Accumulator {
  alignas(64) int16_t sums[2][NETWORK_HIDDEN];  // by perspective: WHITE, BLACK
  bool computed;
  bool fromBoard;  // no ply before it to update from: the sums are read from the board
  uint8_t addedCount;
  uint8_t removedCount;
  PieceChange added[2];
  PieceChange removed[2];
};

// The root and every ply of a line.
constexpr int ACCUMULATOR_PLIES = MAX_PLY + 2;

struct AccumulatorStack {
  Accumulator plies[ACCUMULATOR_PLIES];
  int depth;  // moves pushed since the root; the last record serves every ply past the stack
};
extern AccumulatorStack accumulators;

// The board was set up or changed outside the pushes: it is the root from now on.
void ResetAccumulators();

// Before `side` plays the move on the board (a move generated for this position).
void PushMoveChanges(Move move, int side);
// A pass: the sums stay.
void PushNullMove();
// After the move or the pass is taken back.
void PopChanges();

// Works out the sums of the current ply: from the nearest ply before it that has them, or from
// the board when that is cheaper or there is none.
Accumulator& ComputeCurrentAccumulator();

inline int CurrentPly() { return accumulators.depth < ACCUMULATOR_PLIES ? accumulators.depth : ACCUMULATOR_PLIES - 1; }

// The sums of the current position.
inline const Accumulator& CurrentAccumulator() {
  Accumulator& accumulator = accumulators.plies[CurrentPly()];
  return accumulator.computed ? accumulator : ComputeCurrentAccumulator();
}
// The sums of the board, read whole.
void RefreshAccumulator(Accumulator& accumulator);
// Whether the sums equal the board's read whole: the check builds test every evaluation.
bool SumsMatchTheBoard(const Accumulator& accumulator);

// The network's score of the current position, in centipawns for `side` to move.
inline int NetworkScore(int side) {
  const Accumulator& accumulator = CurrentAccumulator();
  QEL_ASSERT(SumsMatchTheBoard(accumulator));
  return NetworkOutput(accumulator.sums[side], accumulator.sums[side ^ 1], network, *networkInUse.kernels);
}
