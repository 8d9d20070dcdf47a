// The static evaluation of the position for the side to move.
#pragma once

#include "eval/evalstate.h"

// Score for `side`, the side to move, at search ply `ply`; inCheck tells whether side's king is
// attacked. ILLEGAL_SCORE when side can take the enemy king (inCheck is then not set).
int Evaluate(int side, int ply, int& inCheck);

// The hand-written evaluation alone, for `side` to move in a legal position: the scoring of
// Evaluate without its tablebase probe, legality and check tests (the cache is kept as it keeps it).
int HandWrittenScore(int side);

// The Gaviota tables' score of a legal position at `ply`, when they are probed there (near the
// root, or after a capture or promotion inside the nominal depth) and answer.
constexpr int NO_TABLEBASE_SCORE = -0x7fffffff;
int TablebaseNodeScore(int side, int ply);

// Material and piece-square score for `side`, with the opposite-bishops discount.
int QuickScore(int side);

// Why a position with this quick score gets the full evaluation; 0 when the quick score serves.
enum FullEvaluationReason : int {
  LITTLE_MATERIAL = 1,  // a side has at most a rook's worth of pieces
  NEAR_ROOT_SCORE = 2,  // the quick score is close to the score the search works around
  FIRST_ROOT_MOVE = 4,  // the first line of an iteration
  EARLY_ITERATION = 8   // the first two iterations
};
int FullEvaluationReasons(int side, int quickScore);
