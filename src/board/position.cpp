#include "board/position.h"

#include "board/geometry.h"

Position pos;
int pst[2][SLOTS_PER_SIDE][64];

int MaterialUnit(int piece, int square) {
  static const int UNITS[7] = {0, 1, 16, 0, 256, 1024, 0};
  if (piece == BISHOP) return squareShade[square] ? 64 : 128;
  return UNITS[piece];
}
