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
  // By move type: the kind a promotion brings, 0 where the moving piece arrives, -1 for castling
  // and en passant.
  static constexpr int8_t ARRIVING[CAPTURE + 1] = {0,    -1,    -1,     0,      QUEEN, KNIGHT, BISHOP,
                                                   ROOK, QUEEN, KNIGHT, BISHOP, ROOK,  -1,     0};
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  uint32_t index = pos.hashKey.index;
  const int promoted = ARRIVING[MoveTypeOf(move)];
  if (promoted < 0) return index;
  const int piece = pos.pieceAt[from];
  const int arriving = promoted != 0 ? promoted : piece;
  index ^= PieceKey(side, piece, from).index ^ PieceKey(side, arriving, to).index;
  if (pos.colourAt[to] != NO_COLOUR) index ^= PieceKey(side ^ 1, pos.pieceAt[to], to).index;
  return index;
}
