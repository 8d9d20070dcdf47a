// Move ordering: the staged picker, killer moves and the history counters.
#pragma once
#include <cstdint>

#include "board/types.h"
#include "search/searchstate.h"

// The picker slot that the legal-move count, move-text reading and the book use outside a search.
constexpr int OUTSIDE_SEARCH_PLY = 5;

// Phases of NextMove; RANDOM_PHASE orders at random (worker processes only).
enum PickPhase : int { HASH_PHASE = 0, LOUD_PHASE = 1, KILLER1_PHASE = 2, KILLER2_PHASE = 3,
                       QUIET_PHASE = 4, RANDOM_PHASE = 5 };

struct KillerSlot {
  int32_t count1;
  int32_t count2;
  Move killer1;
  Move killer2;
};

extern Move hashMove[MAX_PLY + 1];
extern int pickPhase[MAX_PLY + 1];
extern KillerSlot killers[MAX_PLY + 1];
extern int32_t history[4096];  // by the low 12 bits of a move

// The next move of the list at this ply, or NO_MOVE once the moves are exhausted. The handed-out
// move is removed from the list.
Move NextMove(MoveEntry* list, int ply);
void UpdateKillers(int ply, Move move);
void UpdateHistory(Move move, int depth);
void ClearHistory();
void ClearKillers();

// Linear congruential generator: 0..32767.
void SeedRandom(uint32_t seed);
int NextRandom();
