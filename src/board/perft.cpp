#include "board/perft.h"

#include "board/attack.h"
#include "board/legality.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"

namespace {

// The legal moves of a list, counted without making them. Only where the side to move could take
// the enemy king (an illegal set-up) are they made and tested, as the search would.
uint64_t CountLegal(const MoveEntry* list, int entries, int side) {
  uint64_t nodes = 0;
  if (IsAttacked(pos.pieceSquare[side ^ 1][0], side)) {
    for (int i = 0; i < entries - 1; i++) nodes += IsLegalMove(list[i].move, side);
    return nodes;
  }
  const KingLines lines = KingLinesOf(side);
  for (int i = 0; i < entries - 1; i++) nodes += LeavesKingSafe(lines, list[i].move);
  return nodes;
}

}  // namespace

uint64_t Perft(MoveEntry* list, int side, int epSquare, int depth) {
  const int entries = GenerateMoves(list, side, 1, epSquare);
  if (depth <= 1) return CountLegal(list, entries, side);
  uint64_t nodes = 0;
  for (int i = 0; i < entries - 1; i++) {
    const Move move = list[i].move;
    const Snapshot snapshot = TakeSnapshot();
    const int nextEp = MakeMove(move, side);
    if (!IsInCheck(side)) nodes += Perft(list + entries, side ^ 1, nextEp, depth - 1);
    UnmakeMove(move, side);
    RestoreSnapshot(snapshot);
  }
  return nodes;
}
