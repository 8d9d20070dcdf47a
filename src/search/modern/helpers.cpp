/*
 * Lets the search processes share work through one block of shared memory, without locks: its
 * fields are read and written with atomic loads and stores, and each result slot carries a version
 * counter. The master publishes the depth it is on, and helpers derive the depth of their next
 * iteration from it. Helpers publish finished iterations, and the master may take one as its
 * answer when its own search ends. The counter transTables.searchId ties published figures to one
 * search, so leftovers of an earlier search are ignored, not cleared. Without the block, the
 * master searches as if alone.
 */
#include "search/modern/helpers.h"

#include <algorithm>

#include "base/constants.h"
#include "base/options.h"
#include "board/position.h"
#include "eval/evalstate.h"
#include "search/modern/tunables.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "search/transtable.h"

namespace {

// Helpers by process index, in turn: how far beyond the master's iteration each starts its next
// one, and its aspiration window against the master's, in hundredths. The helper one ply ahead
// fills the table for the master's next iteration; the one at the master's depth with another
// window searches other nodes of the same tree.
constexpr int HELPER_KINDS = 6;
constexpr int DEPTH_OFFSET[HELPER_KINDS] = {1, 0, 2, 1, 0, 2};
constexpr int WINDOW_SHARE[HELPER_KINDS] = {100, 150, 100, 70, 200, 130};

// Process 1 gets kind 0 and process 7 gets it again. Callers rule out the master first, as index 0
// would give -1.
int HelperKind() { return (context.processIndex - 1) % HELPER_KINDS; }

HelperShare* Share() { return static_cast<HelperShare*>(sharedStatistics.helperShare); }

template <typename T>
T Load(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}
template <typename T>
void Store(T& field, T value) {
  __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

// A helper's result as one consistent copy, or false while the helper is writing it.
bool ReadResult(const HelperResult& slot, HelperResult& copy) {
  const uint32_t before = Load(slot.version);
  if (before % 2 != 0) return false;
  copy.searchId = Load(slot.searchId);
  copy.rootIndex = Load(slot.rootIndex);
  copy.rootLock = Load(slot.rootLock);
  copy.depth = Load(slot.depth);
  copy.score = Load(slot.score);
  copy.move = Load(slot.move);
  // Keeps the field reads ahead of the second look at the version. If the version is still the
  // same, no write began in between and the copy is whole.
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  return Load(slot.version) == before;
}

}  // namespace

int NextIterationDepth(int completed) {
  HelperShare* share = Share();
  if (context.isMaster || share == nullptr) return completed + 1;
  // A depth left by another search counts as 0. With 5 completed, the master on 9 and an offset of
  // 2, the helper goes to max(6, 11) = 11.
  const int masterDepth = Load(share->masterSearch) == transTables.searchId ? Load(share->masterDepth) : 0;
  return std::max(completed + 1, masterDepth + DEPTH_OFFSET[HelperKind()]);
}

int AspirationDelta() {
  if (context.isMaster) return tunables.aspirationDelta;
  return std::max(1, tunables.aspirationDelta * WINDOW_SHARE[HelperKind()] / 100);
}

void PublishMasterDepth(int depth) {
  HelperShare* share = Share();
  if (share == nullptr) return;
  // The depth goes first: a helper that sees the new search id then also sees a depth of that
  // search.
  Store(share->masterDepth, int32_t(depth));
  Store(share->masterSearch, int32_t(transTables.searchId));
}

void PublishHelperResult(int depth, Move move, int score) {
  HelperShare* share = Share();
  if (share == nullptr || context.processIndex < 1 || context.processIndex >= STATISTICS_SLOTS) return;
  HelperResult& slot = share->results[context.processIndex];
  // A plain read is enough, since no other process writes this slot. The version turns odd before
  // the first field changes and even after the last.
  const uint32_t version = slot.version;
  Store(slot.version, version + 1);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  Store(slot.searchId, int32_t(transTables.searchId));
  Store(slot.rootIndex, pos.hashKey.index);
  Store(slot.rootLock, pos.hashKey.lock);
  Store(slot.depth, int32_t(depth));
  Store(slot.score, int32_t(score));
  Store(slot.move, move);
  Store(slot.version, version + 2);
}

void StopHelpers() {
  if (HelperShare* share = Share()) Store(share->stoppedSearch, int32_t(transTables.searchId));
}

bool HelpersStopped() {
  const HelperShare* share = Share();
  return share != nullptr && Load(share->stoppedSearch) == transTables.searchId;
}

int ChooseHelperResult(const HelperShare& share, const MasterResult& master, const MoveEntry* moves, int count,
                       HelperResult& best) {
  int chosen = -1;
  for (int slot = 1; slot < STATISTICS_SLOTS; slot++) {
    HelperResult result;
    if (!ReadResult(share.results[slot], result)) continue;
    if (result.searchId != master.searchId || result.rootIndex != master.rootIndex ||
        result.rootLock != master.rootLock || result.depth <= master.depth || result.score < master.score)
      continue;
    // Only a move on the root's own list can be played, whatever the slot holds.
    if (std::none_of(moves, moves + count, [&](const MoveEntry& entry) { return entry.move == result.move; })) continue;
    // Against a master at depth 11 with score 5, a result of depth 13 and score 10 beats one of
    // depth 12 and score 30. On a full tie the lower slot stays.
    if (chosen < 0 || result.depth > best.depth || (result.depth == best.depth && result.score > best.score)) {
      chosen = slot;
      best = result;
    }
  }
  return chosen;
}

void TakeHelperMove(const ModernTree& tree, int side, int depth, int score) {
  const HelperShare* share = Share();
  if (share == nullptr) return;
  const MasterResult master{transTables.searchId, pos.hashKey.index, pos.hashKey.lock, depth, score};
  HelperResult result;
  if (ChooseHelperResult(*share, master, tree.rootMoves, tree.rootCount, result) < 0) return;
  // The line shown starts with the helper's move.
  StoreTrans(side, result.score, result.depth, result.score, result.move, 1);
  progress.iterationDepth = result.depth;
  root.lineIndex = 1;
  StartIterationReports();
  ReportRootMove(result.move, side, result.score);
}
