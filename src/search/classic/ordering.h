// The Classic search's move ordering: the staged picker, killer moves and the training of the
// history counters.
#pragma once
#include <cstdint>

#include "board/movestack.h"
#include "board/types.h"

// The picker slot of ply 5: what a search leaves in it must not change any order taken outside one.
constexpr int OUTSIDE_SEARCH_PLY = 5;

// Phases of NextMove.
enum PickPhase : int { HASH_PHASE = 0, LOUD_PHASE = 1, KILLER1_PHASE = 2, KILLER2_PHASE = 3, QUIET_PHASE = 4 };

struct KillerSlot {
  int32_t count1;
  int32_t count2;
  Move killer1;
  Move killer2;
};

// Move ordering's per-ply state.
struct OrderingState {
  Move hashMove[MAX_PLY + 1];
  int pickPhase[MAX_PLY + 1];
  KillerSlot killers[MAX_PLY + 1];
};
extern OrderingState ordering;

// The next move of the list at this ply, or NO_MOVE once the moves are exhausted. The handed-out
// move is removed from the list.
Move NextMove(MoveEntry* list, int ply);
// The order in which NextMove would hand out the moves of the list at this ply, as things stand;
// the list and the ply's picker state are left as they were. Returns the number of moves written,
// at most `capacity`.
int PlannedOrder(const MoveEntry* list, int ply, Move* order, int capacity);
void UpdateKillers(int ply, Move move);
void UpdateHistory(Move move, int depth);
void ClearKillers();
