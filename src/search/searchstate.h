// Per-ply state and the move stack of the search, also borrowed by the front end between searches.
#pragma once
#include "board/types.h"

constexpr int MAX_PLY = 150;  // per-ply arrays have room for plies 0..MAX_PLY
// Room for a full list at every ply, so that no line can run past the stack.
constexpr int MOVE_STACK_SIZE = (MAX_PLY + 1) * MAX_LIST_ENTRIES;

// Scores are for the side to move; a side mated at ply p scores p - MATE_SCORE.
constexpr int MATE_SCORE = 30000;
constexpr int MATE_BOUND = 29000;      // scores this far from 0 are mates
constexpr int ILLEGAL_SCORE = -32011;  // the side not to move is in check
constexpr int ABORT_SCORE = -32014;    // the search was stopped

extern MoveEntry moveStack[MOVE_STACK_SIZE];

// Piece-list number of the checking piece when the side to move at that ply is in check, else 0.
extern int checkerAt[MAX_PLY + 1];
// The principal variation; entry 0 holds the only legal move of the root when there is one.
extern Move pvMove[MAX_PLY + 1];

// En passant square created by the move made at each ply; index 0 holds the root's.
extern int epSquare[MAX_PLY + 1];

// Final score of the previous search; 0 at a new game.
extern int previousScore;
// Score of the last completed iteration (before the first, the root's static evaluation).
extern int rootScore;
// Set while the first root move is searched.
extern int rootFirst;
extern int iterationDepth;

void ClearPvAndCheckers();
