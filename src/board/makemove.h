// Playing and taking back moves on the position.
#pragma once
#include "board/types.h"

// Plays a move generated for this position; returns the en passant square it creates, else 0.
// The caller saves a Snapshot first and restores it after UnmakeMove.
int MakeMove(Move move, int side);
void UnmakeMove(Move move, int side);

// The square where the moving piece that can give check arrived: the destination, or for castling
// the rook's square (the castling codes carry no real destination).
inline int ArrivalSquare(Move move, int mover) {
  if (move == CASTLE_KING_SIDE) return mover == WHITE ? F1 : F8;
  if (move == CASTLE_QUEEN_SIDE) return mover == WHITE ? D1 : D8;
  return MoveTo(move);
}
