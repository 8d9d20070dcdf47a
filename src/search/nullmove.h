// A pass, which both searches try: the tables are kept per side to move, so the key stays.
#pragma once

#include "board/movestack.h"
#include "board/position.h"
#include "search/searchstate.h"

// A game-history entry with the null move's code and a lock of 0 (it ends the repetition scan),
// no en passant square, and an empty move list at the ply.
inline void PlayNullMove(int ply) {
  HistoryRecord& record = pos.gameHistory[++pos.gamePly];
  record.move = NULL_MOVE_CODE;
  record.lock = 0;
  searchBoard.epSquare[ply] = 0;
  search.moveListStart[ply + 1] = search.moveListStart[ply];
}

inline void TakeBackNullMove() { pos.gamePly--; }
