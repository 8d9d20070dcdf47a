#include "search/draw.h"

#include "board/position.h"

bool IsDrawByRule(int ply) {
  const int gamePly = pos.gamePly;
  const int reversible = gamePly - pos.lastIrreversiblePly;
  if (reversible > 99) return ply > 1;
  if (reversible <= 3) return false;
  // Positions with the same side to move, newest first; the first repetition counts. The root and
  // its children are always searched.
  const uint32_t lock = pos.hashKey.lock;
  for (int i = gamePly - 4; i >= pos.lastIrreversiblePly; i -= 2) {
    const uint32_t earlier = pos.gameHistory[i].lock;
    if (earlier == 0) return false;  // a null move: nothing reaches across it
    if (earlier == lock && ply > 2) return true;
  }
  return false;
}
