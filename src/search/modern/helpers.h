// What the Modern search does with helper processes beside the master: each helper starts every
// iteration at a depth and with an aspiration window of its own, publishes what it completes, and
// stops the moment the master answers; the master may play the move of a helper that completed a
// deeper iteration.
#pragma once
#include <cstdint>

#include "board/types.h"
#include "search/modern/tree.h"
#include "workers/statistics.h"

// A helper's last completed iteration in its current search. The helper alone writes its slot:
// `version` is odd while it does, so that a reader never takes a half-written result.
struct HelperResult {
  uint32_t version;
  int32_t searchId;  // the table's search counter, which every process raises at each "go"
  uint32_t rootIndex;
  uint32_t rootLock;  // the root's hash key: a result for another position is never taken
  int32_t depth;
  int32_t score;
  uint32_t move;
  int32_t unused;
};

struct HelperShare {
  int32_t stoppedSearch;  // the search counter of the master's last answer: its helpers stop at once
  int32_t masterDepth;    // the iteration the master is on in the search of `masterSearch`
  int32_t masterSearch;
  int32_t unused[5];
  HelperResult results[STATISTICS_SLOTS];  // by process index; slot 0 unused
};
static_assert(sizeof(HelperShare) <= HELPER_SHARE_BYTES, "the helpers' share fits its room");

// The depth this process searches at its iteration after `completed` (0 before the first): the
// master one deeper; a helper at least its own offset beyond the iteration the master is on.
int NextIterationDepth(int completed);
// The aspiration window's first half width for this process.
int AspirationDelta();

// Master, at the start of each iteration.
void PublishMasterDepth(int depth);
// Helper, after each completed iteration: its depth, best move and score.
void PublishHelperResult(int depth, Move move, int score);
// Master, once it answers: every helper of this search stops at its next look at the clock.
void StopHelpers();
// Helper: whether the master has answered the search this helper is on.
bool HelpersStopped();

// What the master's search completed, which a helper's result must beat.
struct MasterResult {
  int32_t searchId;
  uint32_t rootIndex;
  uint32_t rootLock;
  int depth;
  int score;
};
// The slot of the helper whose result the master plays, or -1: among the helpers of the same
// search and root, that completed a deeper iteration than the master with a score at least the
// master's and a move among the root's `moves`, the deepest, and of those the best score. `chosen`
// receives a consistent copy of its result.
int ChooseHelperResult(const HelperShare& share, const MasterResult& master, const MoveEntry* moves, int count,
                       HelperResult& chosen);

// Master, at the end of a search with one line: takes the chosen helper's move as the answer and
// reports it, as its own lines are reported.
void TakeHelperMove(const ModernTree& tree, int side, int depth, int score);
