// How the Modern search makes and takes back its moves: every move of its tree goes through here,
// and with it the network's sums when a network is in use (it never changes during a search).
#pragma once

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "eval/nnue/accumulator.h"
#include "search/modern/tree.h"
#include "search/nullmove.h"

// Plays a legal move.
inline void PlayMove(Move move, int side, int ply, Snapshot& snapshot) {
  snapshot = TakeSnapshot();
  if (networkInUse.active) PushMoveChanges(move, side);
  searchBoard.epSquare[ply] = MakeMove(move, side);
}

inline void TakeBack(Move move, int side, const Snapshot& snapshot) {
  UnmakeMove(move, side);
  RestoreSnapshot(snapshot);
  if (networkInUse.active) PopChanges();
}

// Plays a pseudo-legal move; false, with the position unchanged, when it leaves the king attacked.
inline bool PlayLegal(Move move, int side, int ply, Snapshot& snapshot) {
  PlayMove(move, side, ply, snapshot);
  if (!IsInCheck(side)) return true;
  TakeBack(move, side, snapshot);
  return false;
}

// A pass at `ply`; nothing moved there for the histories that follow it.
inline void PlayPass(ModernTree& tree, int ply) {
  PlayNullMove(ply);
  if (networkInUse.active) PushNullMove();
  tree.played[ply] = PlyMove{NO_PIECE, 0};
}

inline void TakeBackPass() {
  TakeBackNullMove();
  if (networkInUse.active) PopChanges();
}
