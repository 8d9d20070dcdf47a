// Playing and taking back moves on the position.
#pragma once
#include "board/keys.h"
#include "board/movestack.h"
#include "board/position.h"
#include "board/squareset.h"
#include "board/types.h"

// A piece of `side` leaves `square` or arrives there.
inline void ToggleSquare(int side, int piece, int square) {
  pos.kindSquares[side][piece] ^= SquareBit(square);
  pos.sideSquares[side] ^= SquareBit(square);
}

// The piece on `from` goes to `to` and arrives there as `piece`: a promoted pawn as its new kind,
// a promotion taken back as a pawn.
inline void RelocatePiece(int side, int from, int to, int piece) {
  const int slot = pos.slotAt[from];
  ToggleSquare(side, pos.pieceAt[from], from);
  ToggleSquare(side, piece, to);
  pos.pieceAt[to] = piece;
  pos.colourAt[to] = side;
  pos.slotAt[to] = slot;
  pos.pieceSquare[side][slot] = to;
  pos.pieceAt[from] = NO_PIECE;
  pos.colourAt[from] = NO_COLOUR;
}

// A move's piece, with the side's piece-square sum.
inline void MovePiece(int side, int from, int to, int piece) {
  const int slot = pos.slotAt[from];
  RelocatePiece(side, from, to, piece);
  pos.pieceSquareSum[side] += searchBoard.pst[side][slot][to] - searchBoard.pst[side][slot][from];
}

// Takes the piece on `to` back to `from`; the snapshot restores the piece-square sum.
inline void MoveBack(int side, int from, int to, int piece) { RelocatePiece(side, to, from, piece); }

// Ordinary moves and double steps.
inline void MakeQuiet(int side, int from, int to) {
  const int piece = pos.pieceAt[from];
  pos.movedCount[from]++;
  MovePiece(side, from, to, piece);
  ToggleKey(piece, side, from, to);
  if (piece == PAWN) pos.lastIrreversiblePly = pos.gamePly;
}

inline void UnmakeQuiet(int side, int from, int to) {
  pos.movedCount[from]--;
  MoveBack(side, from, to, pos.pieceAt[to]);
}

// Every kind but the ordinary move, out of line: the ordinary move is most of the moves made, and
// its path, inline in the callers, stays short.
int MakeOtherMove(Move move, int side);
void UnmakeOtherMove(Move move, int side);

// Plays a move generated for this position; returns the en passant square it creates, else 0.
// The caller saves a Snapshot first and restores it after UnmakeMove.
inline int MakeMove(Move move, int side) {
  if (MoveTypeOf(move) != ORDINARY_MOVE) return MakeOtherMove(move, side);
  HistoryRecord& record = pos.gameHistory[++pos.gamePly];
  record.move = move;
  MakeQuiet(side, MoveFrom(move), MoveTo(move));
  record.lock = pos.hashKey.lock;
  return 0;
}

inline void UnmakeMove(Move move, int side) {
  if (MoveTypeOf(move) != ORDINARY_MOVE) return UnmakeOtherMove(move, side);
  pos.gamePly--;
  UnmakeQuiet(side, MoveFrom(move), MoveTo(move));
}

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
