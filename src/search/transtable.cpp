#include "search/transtable.h"

#include <cstdint>

#include "base/constants.h"
#include "base/options.h"
#include "base/remainder.h"
#include "board/position.h"
#include "workers/statistics.h"

TransTables transTables;

namespace {

constexpr int32_t BUSY_BIT = 2;

// A mate found at a node is stored as a distance from that node. No stored mate reaches ±30000,
// which stay the marks of a missing bound: a side is mated at the node's ply at the earliest.
int ScoreForStore(int score, int ply) {
  if (score >= MATE_BOUND) return score + (ply - 1);
  if (score <= -MATE_BOUND) return score - (ply - 1);
  return score;
}

// The slot for a position the bucket does not hold. In a bucket of this search the new position
// takes the second slot, once the first has taken the second's entry when `secondWorthMore` says
// so; a bucket of an earlier search starts again at its first slot and counts as fresh.
template <typename SecondWorthMore>
[[gnu::always_inline]] inline TransEntry* ClaimSlot(TransBucket& bucket, SecondWorthMore secondWorthMore) {
  if (bucket.searchId != transTables.searchId) {
    bucket.searchId = transTables.searchId;
    transTables.freshEntries++;
    return &bucket.first;
  }
  if (secondWorthMore()) bucket.first = bucket.second;
  return &bucket.second;
}

}  // namespace

void StoreTrans(int side, int score, int depth, int beta, Move move, int ply) {
  if (transTables.transBuckets == 0) return;
  TransBucket& bucket = BucketOf(side);
  const uint32_t lock = pos.hashKey.lock;
  const bool lowerBound = score >= beta;
  score = ScoreForStore(score, ply);

  if (TransEntry* entry = FindTransEntry(bucket, lock)) {
    // A worker often searches a position less deep than another process already has: it leaves
    // the deeper bound in place.
    if (!context.isMaster && (lowerBound ? entry->lowerDepth : entry->upperDepth) > depth) return;
    if (lowerBound) {
      entry->lowerDepth = depth;
      entry->lower = score;
      entry->move = move;
      entry->failLow = 0;
    } else {
      entry->upperDepth = depth;
      entry->upper = score;
      entry->failLow = 1;
    }
    if (entry == &bucket.first) bucket.searchId = transTables.searchId;
    return;
  }

  // The first slot keeps the deeper of this search's positions.
  TransEntry* target = ClaimSlot(bucket, [&] {
    return bucket.first.lowerDepth < bucket.second.lowerDepth || bucket.first.upperDepth < bucket.second.upperDepth;
  });
  target->lock = lock;
  target->move = move;
  if (lowerBound) {
    target->lower = score;
    target->lowerDepth = depth;
    target->upper = NO_UPPER_BOUND;
    target->failLow = 0;
  } else {
    target->upper = score;
    target->upperDepth = depth;
    target->lower = NO_LOWER_BOUND;
    target->failLow = 1;
  }
}

namespace {

bool IsExact(const TransEntry& entry) {
  return entry.lowerDepth == entry.upperDepth && entry.lower == entry.upper && entry.lowerDepth != NO_DEPTH;
}

// What a slot is worth keeping, in plies.
int Worth(const TransEntry& entry) {
  const int depth = entry.lowerDepth > entry.upperDepth ? entry.lowerDepth : entry.upperDepth;
  return IsExact(entry) ? depth + 2 : depth;
}

// Whether a bound of `depth` may replace one of `held` in an entry that is (or is not) exact. The
// master's results are the current search's: they always do.
bool Replaces(int depth, int held, bool exactWrite, bool exactHeld) {
  if (context.isMaster) return true;
  return exactHeld && !exactWrite ? depth > held : depth >= held;
}

void StoreSharedTrans(int side, int score, int depth, TransBound bound, Move move) {
  TransBucket& bucket = BucketOf(side);
  const uint32_t lock = pos.hashKey.lock;
  const bool exact = bound == EXACT_SCORE;
  TransEntry* entry = FindTransEntry(bucket, lock);
  if (entry != nullptr) {
    const bool exactHeld = IsExact(*entry);
    const bool lower = bound != UPPER_BOUND && Replaces(depth, entry->lowerDepth, exact, exactHeld);
    const bool upper = bound != LOWER_BOUND && Replaces(depth, entry->upperDepth, exact, exactHeld);
    if (lower) {
      entry->lowerDepth = depth;
      entry->lower = score;
      entry->move = move;
    } else if (entry->move == NO_MOVE) {
      entry->move = move;
    }
    if (upper) {
      entry->upperDepth = depth;
      entry->upper = score;
    }
    if (lower || upper) entry->failLow = upper && !lower ? FAIL_LOW_BIT : 0;
    if (entry == &bucket.first) bucket.searchId = transTables.searchId;
    return;
  }
  TransEntry* target = ClaimSlot(bucket, [&] { return Worth(bucket.first) < Worth(bucket.second); });
  target->lock = lock;
  target->move = move;
  target->lower = bound == UPPER_BOUND ? NO_LOWER_BOUND : score;
  target->lowerDepth = bound == UPPER_BOUND ? NO_DEPTH : depth;
  target->upper = bound == LOWER_BOUND ? NO_UPPER_BOUND : score;
  target->upperDepth = bound == LOWER_BOUND ? NO_DEPTH : depth;
  target->failLow = bound == UPPER_BOUND ? FAIL_LOW_BIT : 0;
}

}  // namespace

void StoreModernTrans(int side, int score, int depth, TransBound bound, Move move, int ply, bool shared) {
  if (transTables.transBuckets == 0) return;
  if (!shared) {
    // As one process always has: the exact score as an upper and then a lower bound.
    if (bound != LOWER_BOUND) StoreTrans(side, score, depth, score + 1, move, ply);
    if (bound != UPPER_BOUND) StoreTrans(side, score, depth, score, move, ply);
    return;
  }
  StoreSharedTrans(side, ScoreForStore(score, ply), depth, bound, move);
}

void MarkBusy(int side, bool busy) {
  if (transTables.transBuckets == 0) return;
  if (TransEntry* entry = FindTransEntry(BucketOf(side), pos.hashKey.lock))
    entry->failLow = busy ? entry->failLow | BUSY_BIT : entry->failLow & ~BUSY_BIT;
}

bool IsBusy(int side) {
  if (transTables.transBuckets == 0) return false;
  const TransEntry* entry = FindTransEntry(BucketOf(side), pos.hashKey.lock);
  return entry != nullptr && (entry->failLow & BUSY_BIT) != 0;
}

void ClearTransTables() {
  if (transTables.transBuckets == 0) return;
  const TransEntry empty{0, NO_MOVE, NO_UPPER_BOUND, NO_LOWER_BOUND, NO_DEPTH, NO_DEPTH, 0};
  const TransBucket cleared{empty, 0, empty};
  for (TransBucket* table : transTables.transTable)
    for (uint32_t bucket = 0; bucket < transTables.transBuckets; bucket++) table[bucket] = cleared;
}

void ResetFreshEntries() { transTables.freshEntries = 0; }

int HashFull() {
  int64_t total = transTables.freshEntries;
  if (sharedStatistics.shareEntry != nullptr)
    for (int slot = 0; slot < STATISTICS_SLOTS; slot++) total += sharedStatistics.shareEntry->filledEntries[slot];
  const int64_t buckets = 2 * int64_t(transTables.transBuckets);
  if (buckets == 0) return 0;
  // Processes see each other's first entries as old, so the count can pass the buckets; a GUI
  // reads per mille.
  const int64_t figure = total * 1000 / buckets;
  return figure > 1000 ? 1000 : figure < 0 ? 0 : int(figure);
}
