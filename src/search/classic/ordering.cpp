/*
 * Hands out a node's moves one at a time in stages: table move, loud moves, killers, then the
 * rest. SearchNode sets the ply's phase and table move before the first NextMove call, and feeds a
 * quiet best move back through UpdateHistory and UpdateKillers. The picker state is held per ply,
 * so a nested search at the same ply overwrites it.
 */
#include "search/classic/ordering.h"

#include <cstring>

#include "board/movegen.h"

OrderingState ordering;

namespace {

// A cut grows its move's history counter by 2^depth below this depth, by a fixed step from it on.
constexpr int HISTORY_SHIFT_DEPTH = 15;
constexpr int32_t HISTORY_DEEP_STEP = 32768;
constexpr int32_t HISTORY_HALVING = 1000000000;  // a counter past this is halved
constexpr int HISTORY_MOVE_MASK = 4095;          // the history's index: the move's low bits

}  // namespace

Move NextMove(MoveEntry* list, int ply) {
  int& phase = ordering.pickPhase[ply];
  Move& hash = ordering.hashMove[ply];
  KillerSlot& killer = ordering.killers[ply];
  switch (phase) {
    case HASH_PHASE:
      phase = LOUD_PHASE;
      // Taken out of the list at once, so that the later phases need not look for it.
      if (hash != NO_MOVE) {
        const Move move = hash;
        hash = NO_MOVE;
        // A table move that is not in this list is dropped, and picking goes on with the loud
        // moves.
        if (ListRemove(list, move)) return move;
      }
      [[fallthrough]];
    case LOUD_PHASE:
      if (const Move move = TakeBestAbove(list, LOUD_BASE_SCORE)) return move;
      phase = KILLER1_PHASE;
      [[fallthrough]];
    case KILLER1_PHASE:
      if (list->score == SENTINEL_SCORE) return NO_MOVE;
      if (killer.killer1 != NO_MOVE && ListRemove(list, killer.killer1)) {
        phase = KILLER2_PHASE;
        return killer.killer1;
      }
      [[fallthrough]];
    case KILLER2_PHASE:
      if (killer.killer2 != NO_MOVE && ListRemove(list, killer.killer2)) {
        phase = QUIET_PHASE;
        return killer.killer2;
      }
      [[fallthrough]];
    // Also reached by falling through, so the phase is set here to let later calls skip the
    // killers.
    case QUIET_PHASE: phase = QUIET_PHASE; return TakeBestAbove(list, SENTINEL_SCORE);
    default: return NO_MOVE;
  }
}

int PlannedOrder(const MoveEntry* list, int ply, Move* order, int capacity) {
  static MoveEntry copy[MAX_LEGAL_MOVES + 1];
  int length = 0;
  for (; list[length].score != SENTINEL_SCORE && length < MAX_LEGAL_MOVES; length++) copy[length] = list[length];
  copy[length] = list[length];
  copy[length].score = SENTINEL_SCORE;
  const int phase = ordering.pickPhase[ply];
  const Move hash = ordering.hashMove[ply];
  const KillerSlot killers = ordering.killers[ply];
  int count = 0;
  for (Move move; count < capacity && (move = NextMove(copy, ply)) != NO_MOVE;) order[count++] = move;
  // NextMove has advanced the phase and cleared the table move, so without this the real picking
  // would resume too late.
  ordering.pickPhase[ply] = phase;
  ordering.hashMove[ply] = hash;
  ordering.killers[ply] = killers;
  return count;
}

void UpdateKillers(int ply, Move move) {
  KillerSlot& killer = ordering.killers[ply];
  if (move == killer.killer1) {
    killer.count1++;
  } else if (move == killer.killer2) {
    killer.count2++;
    // Counts of 2 and 2 become 2 and 3 on another hit, and the pair swaps.
    if (killer.count1 < killer.count2) {
      const Move promoted = killer.killer2;
      killer.killer2 = killer.killer1;
      killer.killer1 = promoted;
      const int32_t count = killer.count2;
      killer.count2 = killer.count1;
      killer.count1 = count;
    }
  } else {
    // A newcomer replaces only the second killer, so the first stays until its count is overtaken.
    killer.killer2 = move;
    killer.count2 = 1;
  }
}

void UpdateHistory(Move move, int depth) {
  int32_t& counter = searchBoard.history[move & HISTORY_MOVE_MASK];
  // Depth 3 adds 8, depth 14 adds 16384; a negative depth would make the shift undefined.
  counter += depth < HISTORY_SHIFT_DEPTH ? 1 << depth : HISTORY_DEEP_STEP;
  // Halving here keeps the sum, at most 1000032768, within 32 bits.
  if (counter > HISTORY_HALVING) counter /= 2;
}

void ClearKillers() { std::memset(ordering.killers, 0, sizeof ordering.killers); }
