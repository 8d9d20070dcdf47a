#include "board/attack.h"

#include "board/geometry.h"
#include "board/position.h"

int IsAttacked(int target, int by) {
  const int* pieceAt = pos.pieceAt;
  const int* colourAt = pos.colourAt;

  // A pawn of the other colour on the target captures onto the squares that by's pawns capture from.
  const uint8_t* pawnRay = NextRay[by == WHITE ? BLACK_PAWN_BLOCK : WHITE_PAWN_BLOCK][target];
  const int first = pawnRay[target];
  if (first != target) {
    if (pieceAt[first] == PAWN && colourAt[first] == by) return 1;
    const int second = pawnRay[first];
    if (second != target && pieceAt[second] == PAWN && colourAt[second] == by) return 1;
  }

  // A captured king (only after an illegal move) attacks nothing.
  const int king = pos.pieceSquare[by][0];
  if (king >= 0 && kingDistance[target][king] == 1) return 1;

  const uint8_t* diagonalSquare = NextSquare[BISHOP_BLOCK][target];
  const uint8_t* diagonalRay = NextRay[BISHOP_BLOCK][target];
  for (int x = diagonalSquare[target]; x != target;) {
    if (colourAt[x] == NO_COLOUR) {
      x = diagonalSquare[x];
    } else {
      if (colourAt[x] == by && (pieceAt[x] == BISHOP || pieceAt[x] == QUEEN)) return 1;
      x = diagonalRay[x];
    }
  }

  const uint8_t* lineSquare = NextSquare[ROOK_BLOCK][target];
  const uint8_t* lineRay = NextRay[ROOK_BLOCK][target];
  for (int x = lineSquare[target]; x != target;) {
    if (colourAt[x] == NO_COLOUR) {
      x = lineSquare[x];
    } else {
      if (colourAt[x] == by && (pieceAt[x] == ROOK || pieceAt[x] == QUEEN)) return 1;
      x = lineRay[x];
    }
  }

  const uint8_t* knightRay = NextRay[KNIGHT_BLOCK][target];
  for (int x = knightRay[target]; x != target; x = knightRay[x])
    if (pieceAt[x] == KNIGHT && colourAt[x] == by) return 1;
  return 0;
}
