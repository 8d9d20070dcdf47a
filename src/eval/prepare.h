// Piece-square tables shaped by the root position, once per search.
#pragma once
#include "board/squareset.h"

struct RootPreparation {
  // Bonus per square for the bishop and rook walks near the enemy king, by the walking side.
  int sliderSquareBonus[2][64];
  // By the walking side: the squares whose bonus is not 0.
  SquareSet sliderBonusSquares[2];
  bool oppositeWings;
};
extern RootPreparation rootPreparation;

void PrepareEvaluation();
// pieceSquareSum of both sides from searchBoard.pst over their occupied slots.
void ComputePieceSquareSums();
