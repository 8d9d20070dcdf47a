// Playing and taking back moves on the position.
#pragma once
#include "board/keys.h"
#include "board/position.h"
#include "board/types.h"

// Plays a move generated for this position; returns the en passant square it creates, else 0.
// The caller saves a Snapshot first and restores it after UnmakeMove.
int MakeMove(Move move, int side);
void UnmakeMove(Move move, int side);

// Plays a move of the game on the root position: the other side is then to move, with the move's
// en passant square. False, with the position as it was, when the move leaves the mover's king
// attacked.
bool PlayRootMove(Move move);

// The square where the moving piece that can give check arrived: the destination, or for castling
// the rook's square (the castling codes carry no real destination).
inline int ArrivalSquare(Move move, int mover) {
  if (move == CASTLE_KING_SIDE) return mover == WHITE ? F1 : F8;
  if (move == CASTLE_QUEEN_SIDE) return mover == WHITE ? D1 : D8;
  return MoveTo(move);
}

// The index word of the key after the move, without playing it, so that the tables can start
// loading the entries of the next position early. Castling and en passant, which are rare, give
// the index word of this position.
inline uint32_t IndexAfter(Move move, int side) {
  static constexpr int PROMOTED[4] = {QUEEN, KNIGHT, BISHOP, ROOK};
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int type = MoveTypeOf(move);
  uint32_t index = pos.hashKey.index;
  if (type == CASTLE_KING_SIDE_TYPE || type == CASTLE_QUEEN_SIDE_TYPE || type == EN_PASSANT) return index;
  const int piece = pos.pieceAt[from];
  const int arriving =
      type >= PROMOTE_QUEEN && type <= CAPTURE_PROMOTE_ROOK ? PROMOTED[(type - PROMOTE_QUEEN) & 3] : piece;
  index ^= PieceKey(side, piece, from).index ^ PieceKey(side, arriving, to).index;
  if (pos.colourAt[to] != NO_COLOUR) index ^= PieceKey(side ^ 1, pos.pieceAt[to], to).index;
  return index;
}
