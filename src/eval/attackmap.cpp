#include "eval/attackmap.h"

#include <cstdlib>

const int attackFlag[7] = {0, PAWN_ATTACK, KNIGHT_ATTACK | MINOR_ATTACK, BISHOP_ATTACK | MINOR_ATTACK,
                           ROOK_ATTACK, QUEEN_ATTACK, KING_ATTACK};

int attackMap[2][64];

void BuildAttackMap(int side) {
  int* map = attackMap[side];
  for (int square = 0; square < 64; square++) map[square] = 0;
  for (int slot = 0; slot < pos.slotCount[side]; slot++) {
    const int from = pos.pieceSquare[side][slot];
    if (from == CAPTURED_SQUARE) continue;
    const int piece = pos.pieceAt[from];
    const int flag = attackFlag[piece];
    ForEachAttackedSquare(movementBlock[side][piece], from, [map, flag](int square) {
      map[square] = (map[square] + 1) | flag;
    });
  }
}

int KingZoneCount(int side, int mode) {
  if (mode < 0 || mode > 2) std::exit(1);
  const int* enemyMap = attackMap[side ^ 1];
  int freeSquares = 0;
  int attackedEmpty = 0;
  int attackedOccupied = 0;
  ForEachAttackedSquare(KING_BLOCK, pos.pieceSquare[side][0], [&](int square) {
    const bool empty = pos.colourAt[square] == NO_COLOUR;
    if (enemyMap[square] == 0) {
      freeSquares += empty;
    } else if (empty) {
      attackedEmpty++;
    } else {
      attackedOccupied++;
    }
  });
  if (mode == 0) return freeSquares;
  if (mode == 1) return attackedEmpty;
  return attackedEmpty + attackedOccupied;
}
