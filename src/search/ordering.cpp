/*
 * Hands out a list's moves one by one in stages, and keeps the killer and history counters that
 * the search feeds. NextMove resumes from the phase stored for its ply and only moves it forward,
 * so the phase and the hash move must be set before a list's first call. A move leaves the list as
 * it is handed out, so a later stage cannot repeat it.
 */
#include "search/ordering.h"

#include <cstring>

#include "board/movegen.h"

Move hashMove[MAX_PLY + 1];
int pickPhase[MAX_PLY + 1];
KillerSlot killers[MAX_PLY + 1];
int32_t history[4096];

namespace {

uint32_t randomState = 1;

// One pass over a list: its best entry above a floor (the highest score, the earliest of equal
// scores; nullptr if none) and its sentinel.
struct ListScan {
  MoveEntry* best;
  MoveEntry* sentinel;
};

ListScan ScanForBest(MoveEntry* list, int32_t floor) {
  ListScan scan{nullptr, list};
  int32_t bestScore = floor;
  // Selects without branching: whether an entry is better is hard to predict.
  for (; scan.sentinel->score != SENTINEL_SCORE; scan.sentinel++) {
    const bool better = scan.sentinel->score > bestScore;
    scan.best = better ? scan.sentinel : scan.best;
    bestScore = better ? scan.sentinel->score : bestScore;
  }
  return scan;
}

// Hands out an entry already found, without searching for it again.
Move TakeEntry(MoveEntry* entry, MoveEntry* sentinel) {
  const Move move = entry->move;
  ListRemoveEntry(entry, sentinel);
  return move;
}

Move TakeBestAbove(MoveEntry* list, int32_t floor) {
  const ListScan scan = ScanForBest(list, floor);
  return scan.best ? TakeEntry(scan.best, scan.sentinel) : NO_MOVE;
}

// Needs a list with at least one move, as the scan starts at the second entry. A higher score
// replaces the choice with a chance of 10922 in 32768, about a third: of scores 5, 9, 7 the first
// is taken 4 times in 9, the second 3 and the third 2.
Move TakeRandomEntry(MoveEntry* list) {
  MoveEntry* choice = list;
  MoveEntry* entry = list + 1;
  for (; entry->score != SENTINEL_SCORE; entry++)
    if (entry->score > choice->score && NextRandom() < 10922) choice = entry;
  return TakeEntry(choice, entry);
}

}  // namespace

Move NextMove(MoveEntry* list, int ply) {
  int& phase = pickPhase[ply];
  Move& hash = hashMove[ply];
  KillerSlot& killer = killers[ply];
  switch (phase) {
    case HASH_PHASE:
      phase = LOUD_PHASE;
      // Taken out of the list at once, so that the later phases need not look for it.
      if (hash != NO_MOVE) {
        const Move move = hash;
        hash = NO_MOVE;
        if (ListRemove(list, move)) return move;
      }
      [[fallthrough]];
    case LOUD_PHASE:
      if (const Move move = TakeBestAbove(list, LOUD_BASE_SCORE)) return move;
      phase = KILLER1_PHASE;
      [[fallthrough]];
    case KILLER1_PHASE:
      if (list->score == SENTINEL_SCORE) return NO_MOVE;
      // The removal is also the test that the killer is in this list: one that was not generated
      // here, or was handed out in an earlier phase, is passed over.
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
    case QUIET_PHASE:
      phase = QUIET_PHASE;
      return TakeBestAbove(list, SENTINEL_SCORE);
    case RANDOM_PHASE:
      if (hash != NO_MOVE && ListRemove(list, hash)) {
        const Move move = hash;
        hash = NO_MOVE;
        return move;
      }
      if (list->score == SENTINEL_SCORE) return NO_MOVE;
      return TakeRandomEntry(list);
    default:
      return NO_MOVE;
  }
}

void UpdateKillers(int ply, Move move) {
  KillerSlot& killer = killers[ply];
  if (move == killer.killer1) {
    killer.count1++;
  } else if (move == killer.killer2) {
    killer.count2++;
    // Keeps the killer with more hits first. After ClearKillers a new move enters as killer2 with
    // count 1; its next hit makes that 2 against 0 and promotes it.
    if (killer.count1 < killer.count2) {
      const Move promoted = killer.killer2;
      killer.killer2 = killer.killer1;
      killer.killer1 = promoted;
      const int32_t count = killer.count2;
      killer.count2 = killer.count1;
      killer.count1 = count;
    }
  } else {
    killer.killer2 = move;
    killer.count2 = 1;
  }
}

void UpdateHistory(Move move, int depth) {
  int32_t& counter = history[move & 4095];
  // Depth 4 adds 16, and from depth 15 on the bonus stays at 32768. With the halving below, the
  // sum cannot overflow; a negative depth would be an invalid shift.
  counter += depth < 15 ? 1 << depth : 32768;
  if (counter > 1000000000) counter /= 2;
}

void ClearHistory() { std::memset(history, 0, sizeof history); }

void ClearKillers() { std::memset(killers, 0, sizeof killers); }

void SeedRandom(uint32_t seed) { randomState = seed; }

int NextRandom() {
  // Unsigned arithmetic wraps modulo 2^32. Seed 1 gives the state 2745024, whose bits from 16 up
  // return 41.
  randomState = randomState * 214013u + 2531011u;
  return int((randomState >> 16) & 0x7FFF);
}
