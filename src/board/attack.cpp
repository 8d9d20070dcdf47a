#include "board/attack.h"

#include "board/position.h"
#include "board/squareset.h"

// From the target outwards: a pawn of the other colour there would capture exactly on the squares
// from which by's pawns capture on it; the lines stop at their first piece of either colour.
int IsAttacked(int target, int by) {
  const SquareSet* pieces = pos.kindSquares[by];
  const SquareSet occupied = OccupiedSquares();
  if (squareSets.pawnTargets[by ^ 1][target] & pieces[PAWN]) return 1;
  if (squareSets.kingTargets[target] & pieces[KING]) return 1;
  if (squareSets.knightTargets[target] & pieces[KNIGHT]) return 1;
  const SquareSet queens = pieces[QUEEN];
  if (BishopTargets(target, occupied) & (pieces[BISHOP] | queens)) return 1;
  return (RookTargets(target, occupied) & (pieces[ROOK] | queens)) != 0;
}

SquareSet AttackedSquares(int by) {
  const SquareSet* pieces = pos.kindSquares[by];
  const SquareSet occupied = OccupiedSquares();
  const PawnCaptureSets captures = PawnCaptures(by, pieces[PAWN]);
  SquareSet attacked = captures.towardA | captures.towardH | squareSets.kingTargets[pos.pieceSquare[by][0]];
  ForEachSquare(pieces[KNIGHT], [&](int from) { attacked |= squareSets.knightTargets[from]; });
  ForEachSquare(pieces[BISHOP] | pieces[QUEEN], [&](int from) { attacked |= BishopTargets(from, occupied); });
  ForEachSquare(pieces[ROOK] | pieces[QUEEN], [&](int from) { attacked |= RookTargets(from, occupied); });
  return attacked;
}
