// Whether a generated move leaves the mover's king attacked, told without making it: from the
// pieces that give check and the pieces pinned to the king, found once per position.
#pragma once
#include "board/squareset.h"
#include "board/types.h"

struct KingLines {
  int side;
  int king;
  SquareSet checkers;  // the opponent's pieces that attack the king
  SquareSet pinned;    // the side's pieces that alone stand between the king and an enemy slider
  SquareSet evasions;  // where a move other than the king's must go: all squares when not in check
};

KingLines KingLinesOf(int side);

// For a move generated for the position KingLinesOf looked at. Castling and en passant, which
// are rare, are made and tested.
bool LeavesKingSafe(const KingLines& lines, Move move);
