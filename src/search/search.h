// The alpha-beta search: one null-window routine that also does the quiescence search.
#pragma once
#include <cstdint>

#include "base/constants.h"
#include "board/types.h"

extern int64_t nodeCount;
extern int selDepth;    // highest ply entered in this search
extern int qsStartPly;  // ply at which the current quiescence search began
extern int staticEval[MAX_PLY + 1];
extern int checkExtended[MAX_PLY + 1];
extern int moveListStart[MAX_PLY + 2];

// Tests the bound beta (window beta - 1 to beta) and returns a fail-soft score for `side` to move.
int SearchNode(int side, int ply, int beta, int depth, int inQuiescence);

// Whether the "searchmoves" list of the "go" lets the root search the move (an empty list lets
// every move).
bool SearchMovesAllow(Move move, int side);
