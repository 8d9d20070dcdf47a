// The Classic search: one null-window alpha-beta routine that also does the quiescence search.
#pragma once
#include "board/types.h"

// Tests the bound beta (window beta - 1 to beta) and returns a fail-soft score for `side` to move.
int SearchNode(int side, int ply, int beta, int depth, int inQuiescence);

// The search of a move just made at a node of `side`, as the node's loop does it: a late move (the
// `tried`th of `entries` list entries) first shallower, and again in full when it beats `best`.
// The score is for `side`.
int SearchMadeMove(int side, int ply, int beta, int depth, int inQuiescence, int tried, int entries, int best);
