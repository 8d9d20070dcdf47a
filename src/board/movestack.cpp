/*
 * Defines the shared search board and clears its principal variation and checkers for plies below
 * MAX_PLY.
 */
#include "board/movestack.h"

SearchBoard searchBoard;

void ClearPvAndCheckers() {
  for (int ply = 0; ply < MAX_PLY; ply++) {
    searchBoard.pvMove[ply] = NO_MOVE;
    searchBoard.checkerAt[ply] = 0;
  }
}
