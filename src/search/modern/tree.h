// The Modern search's state: one record for a search tree, which its operations take by reference,
// so that a process could hold more than one.
#pragma once
#include <cstdint>

#include "base/constants.h"
#include "board/movegen.h"
#include "board/movestack.h"
#include "board/types.h"

constexpr int INFINITE_SCORE = MATE_SCORE + 1;

// What moved at a ply, for the histories that follow it: the piece kind and its destination.
struct PlyMove {
  int piece;
  int to;
};
// Quiet moves by piece kind and destination, after one particular move.
using FollowUpHistory = int16_t[7][64];

// Depths and move numbers index the reductions up to 63.
inline int ReductionIndex(int value) { return value < 63 ? value : 63; }

struct ModernTree {
  MoveEntry rootMoves[MAX_LEGAL_MOVES];
  int rootCount;
  int staticEval[MAX_PLY + 1];  // -INFINITE_SCORE at a node in check
  Move killers[MAX_PLY + 2][2];
  int32_t history[2][4096];    // quiet moves by side and the low 12 bits of the move
  Move counterMoves[2][4096];  // the answer to the opponent's last move, by its low 12 bits
  // By the side to move and the piece kind and destination of an earlier move of the line.
  FollowUpHistory followUps[2][7][64];
  PlyMove played[MAX_PLY + 1];  // the move made at each ply; none at ply 0
  int reductions[64][64];       // late-move reductions by depth and move number
  int bestMoveChanges;          // in this search, at the first line
  bool aborted;
  bool withHelpers;  // other processes search beside this one: the table keeps the deeper results
};
