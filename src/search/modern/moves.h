// How the Modern search makes and takes back its moves: every move of its tree goes through here.
#pragma once

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "search/modern/tree.h"
#include "search/nullmove.h"

// Plays a pseudo-legal move; false, with the position unchanged, when it leaves the king attacked.
inline bool PlayLegal(Move move, int side, int ply, Snapshot& snapshot) {
  snapshot = TakeSnapshot();
  searchBoard.epSquare[ply] = MakeMove(move, side);
  if (!IsInCheck(side)) return true;
  UnmakeMove(move, side);
  RestoreSnapshot(snapshot);
  return false;
}

inline void TakeBack(Move move, int side, const Snapshot& snapshot) {
  UnmakeMove(move, side);
  RestoreSnapshot(snapshot);
}

// A pass at `ply`; nothing moved there for the histories that follow it.
inline void PlayPass(ModernTree& tree, int ply) {
  PlayNullMove(ply);
  tree.played[ply] = PlyMove{NO_PIECE, 0};
}

inline void TakeBackPass() { TakeBackNullMove(); }
