// Piece-square tables shaped by the root position, once per search.
#pragma once
#include "board/squareset.h"

// Bonus per square for the bishop and rook walks near the enemy king, by the walking side.
extern int sliderSquareBonus[2][64];
// By the walking side: the squares whose bonus is not 0.
extern SquareSet sliderBonusSquares[2];
extern bool oppositeWings;

void PrepareEvaluation();
// pieceSquareSum of both sides from pst over their occupied slots.
void ComputePieceSquareSums();
