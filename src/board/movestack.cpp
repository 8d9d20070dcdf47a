#include "board/movestack.h"

MoveEntry moveStack[MOVE_STACK_SIZE];
int checkerAt[MAX_PLY + 1];
Move pvMove[MAX_PLY + 1];
int epSquare[MAX_PLY + 1];

void ClearPvAndCheckers() {
  for (int ply = 0; ply < MAX_PLY; ply++) {
    pvMove[ply] = NO_MOVE;
    checkerAt[ply] = 0;
  }
}
