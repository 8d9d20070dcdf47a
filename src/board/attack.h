// Whether a square is attacked by a side.
#pragma once

#include "board/position.h"
#include "board/squareset.h"

int IsAttacked(int square, int by);

// Every square that a piece of `by` attacks.
SquareSet AttackedSquares(int by);

// The pieces of `by` that attack the square when the squares of `occupied` hold pieces.
inline SquareSet AttackersOf(int square, int by, SquareSet occupied) {
  const SquareSet* pieces = pos.kindSquares[by];
  const SquareSet queens = pieces[QUEEN];
  return (squareSets.pawnTargets[by ^ 1][square] & pieces[PAWN]) | (squareSets.knightTargets[square] & pieces[KNIGHT]) |
         (squareSets.kingTargets[square] & pieces[KING]) |
         (BishopTargets(square, occupied) & (pieces[BISHOP] | queens)) |
         (RookTargets(square, occupied) & (pieces[ROOK] | queens));
}

inline int IsInCheck(int side) { return IsAttacked(pos.pieceSquare[side][0], side ^ 1); }
