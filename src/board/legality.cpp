#include "board/legality.h"

#include "board/attack.h"
#include "board/movegen.h"
#include "board/position.h"

KingLines KingLinesOf(int side) {
  const int opponent = side ^ 1;
  const int king = pos.pieceSquare[side][0];
  const SquareSet occupied = OccupiedSquares();
  const SquareSet* enemy = pos.kindSquares[opponent];
  KingLines lines{side, king, AttackersOf(king, opponent, occupied), 0, ~SquareSet(0)};

  // An enemy slider on an open line through the king pins the one piece between them.
  const SquareSet snipers =
      (RookTargets(king, 0) & (enemy[ROOK] | enemy[QUEEN])) | (BishopTargets(king, 0) & (enemy[BISHOP] | enemy[QUEEN]));
  ForEachSquare(snipers, [&](int sniper) {
    const SquareSet between = SquaresBetween(king, sniper) & occupied;
    if (between != 0 && (between & (between - 1)) == 0) lines.pinned |= between & pos.sideSquares[side];
  });

  // In check, the other pieces must take the one checker or step between; from two they cannot.
  if (lines.checkers != 0) {
    const bool single = (lines.checkers & (lines.checkers - 1)) == 0;
    const int checker = std::countr_zero(lines.checkers);
    lines.evasions = single ? lines.checkers | SquaresBetween(king, checker) : 0;
  }
  return lines;
}

bool LeavesKingSafe(const KingLines& lines, Move move) {
  const int type = MoveTypeOf(move);
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  if (type == CASTLE_KING_SIDE_TYPE || type == CASTLE_QUEEN_SIDE_TYPE || type == EN_PASSANT)
    return IsLegalMove(move, lines.side);
  // The king must not step onto an attacked square, nor along a line that only its own body
  // blocked.
  if (from == lines.king) return AttackersOf(to, lines.side ^ 1, OccupiedSquares() ^ SquareBit(from)) == 0;
  if (!(lines.evasions & SquareBit(to))) return false;
  // A pinned piece stays on the line from the king through it.
  return !(lines.pinned & SquareBit(from)) ||
         (squareSets.rays[squareSets.lineDirection[lines.king][from]][lines.king] & SquareBit(to)) != 0;
}
