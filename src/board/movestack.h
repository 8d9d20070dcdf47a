// The move stack and the per-ply state that generation, make/unmake and the evaluation write;
// the search owns it during a search and the front end borrows it between searches.
#pragma once
#include "base/constants.h"
#include "board/types.h"

// Room for a full list at every ply, so that no line can run past the stack.
constexpr int MOVE_STACK_SIZE = (MAX_PLY + 1) * MAX_LIST_ENTRIES;

extern MoveEntry moveStack[MOVE_STACK_SIZE];

// Piece-list number of the checking piece when the side to move at that ply is in check, else 0.
extern int checkerAt[MAX_PLY + 1];
// The principal variation; entry 0 holds the only legal move of the root when there is one.
extern Move pvMove[MAX_PLY + 1];

// En passant square created by the move made at each ply; index 0 holds the root's.
extern int epSquare[MAX_PLY + 1];

void ClearPvAndCheckers();
