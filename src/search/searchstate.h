// Per-ply state and the move stack of the search, also borrowed by the front end between searches.
#pragma once
#include "board/types.h"

constexpr int MAX_PLY = 150;  // per-ply arrays have room for plies 0..MAX_PLY
constexpr int MOVE_STACK_SIZE = 4500;

extern MoveEntry moveStack[MOVE_STACK_SIZE];

// Piece-list number of the checking piece when the side to move at that ply is in check, else 0.
extern int checkerAt[MAX_PLY + 1];
// The principal variation; entry 0 holds the only legal move of the root when there is one.
extern Move pvMove[MAX_PLY + 1];

// Final score of the previous search; 0 at a new game.
extern int previousScore;

void ClearPvAndCheckers();
