// What the current search keeps on the board: the move stack and the per-ply state that
// generation, make/unmake and the evaluation write, and the scores they add in. The search owns it
// during a search and the front end borrows it between searches.
#pragma once
#include <cstdint>

#include "base/constants.h"
#include "board/position.h"
#include "board/types.h"

// Room for a full list at every ply, so that no line can run past the stack.
constexpr int MOVE_STACK_SIZE = (MAX_PLY + 1) * MAX_LIST_ENTRIES;

struct SearchBoard {
  MoveEntry moveStack[MOVE_STACK_SIZE];
  // Piece-list number of the checking piece when the side to move at that ply is in check, else 0.
  int checkerAt[MAX_PLY + 1];
  // The principal variation; entry 0 holds the only legal move of the root when there is one.
  Move pvMove[MAX_PLY + 1];
  // En passant square created by the move made at each ply; index 0 holds the root's.
  int epSquare[MAX_PLY + 1];
  // Piece-square values per side and slot, prepared at the root of each search; make keeps
  // pieceSquareSum from them.
  int pst[2][SLOTS_PER_SIDE][64];
  // Ordering scores of quiet moves by the low 12 bits of a move: the search's history counters,
  // which generation copies into the list.
  int32_t history[4096];
};
extern SearchBoard searchBoard;

void ClearPvAndCheckers();
