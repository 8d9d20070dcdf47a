#include "board/perft.h"

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"

uint64_t Perft(MoveEntry* list, int side, int epSquare, int depth) {
  const int entries = GenerateMoves(list, side, 1, epSquare);
  uint64_t nodes = 0;
  for (int i = 0; i < entries - 1; i++) {
    const Move move = list[i].move;
    const Snapshot snapshot = TakeSnapshot();
    const int nextEp = MakeMove(move, side);
    if (!IsInCheck(side)) nodes += depth <= 1 ? 1 : Perft(list + entries, side ^ 1, nextEp, depth - 1);
    UnmakeMove(move, side);
    RestoreSnapshot(snapshot);
  }
  return nodes;
}
