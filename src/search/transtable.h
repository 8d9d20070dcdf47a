// Transposition tables and evaluation caches, one of each per side to move, in shared memory so
// that every process of the instance reads and writes the same ones.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/constants.h"
#include "base/remainder.h"
#include "board/position.h"
#include "board/types.h"

constexpr int NO_DEPTH = -9900;
constexpr int NO_UPPER_BOUND = 30000;
constexpr int NO_LOWER_BOUND = -30000;

// Fields of an entry, in their shared layout (little-endian, packed).
struct TransEntry {
  uint32_t lock;  // 0 when empty
  uint32_t move;
  int32_t upper;
  int32_t lower;
  int32_t upperDepth;
  int32_t lowerDepth;
  int32_t failLow;  // bit 1: the latest bound written was an upper bound; bit 2: a process is in it (Modern)
};

// 60 bytes: the first entry carries the writer's search counter, the second does not.
struct TransBucket {
  TransEntry first;
  int32_t searchId;
  TransEntry second;
};
static_assert(sizeof(TransBucket) == 60, "buckets are packed in the shared layout");

// What a probe yields. On a miss the depths are NO_DEPTH, failLow 0 and the rest untouched.
struct TransProbe {
  Move move;
  int upper;
  int lower;
  int upperDepth;
  int lowerDepth;
  int failLow;
};
// A probe before it looks: no move, no bounds.
constexpr TransProbe EMPTY_PROBE{NO_MOVE, NO_UPPER_BOUND, NO_LOWER_BOUND, NO_DEPTH, NO_DEPTH, 0};

// Bytes of a table's mapping: the slack leaves room for starting at the first 16-byte boundary.
constexpr size_t TransMappingBytes(uint32_t buckets) { return size_t(buckets) * sizeof(TransBucket) + 75; }
struct TransTables {
  // The size in force, as cacheEntries is the caches': 0 exactly while no tables are mapped, and
  // the tables are never smaller than it says.
  uint32_t transBuckets;  // buckets per transposition table
  Remainder bucketOf;     // by transBuckets, set with it
  TransBucket* transTable[2];
  // Raised at every "go" of this process, from 0 at every table set-up: the processes of an
  // instance see the same "go" lines, so they agree on which search is the current one.
  int searchId;
  int freshEntries;  // first entries this process filled with a new position since "go"
};
extern TransTables transTables;

// The number of the bucket of a position with this index word; the tables must be mapped.
inline uint32_t BucketNumber(uint32_t index) { return RemainderOf(index, transTables.bucketOf); }

// The bucket of the current position with `side` to move; the tables must be mapped.
inline TransBucket& BucketOf(int side) {
  return transTables.transTable[side == WHITE ? WHITE : BLACK][BucketNumber(pos.hashKey.index)];
}

// The slot of a bucket that holds the position of this lock word, if any.
inline TransEntry* FindTransEntry(TransBucket& bucket, uint32_t lock) {
  if (bucket.first.lock == lock) return &bucket.first;
  if (bucket.second.lock == lock) return &bucket.second;
  return nullptr;
}

// TransEntry.failLow's bit of the latest bound written.
constexpr int32_t FAIL_LOW_BIT = 1;

void ResetFreshEntries();

// Mate scores count from the root (a side mated at ply p scores p - MATE_SCORE); in the table they
// count from the node that stored them, so that a position met at another ply gets its true mate
// distance. `ply` is the node's ply; at the root (ply 1) nothing changes. The probe is inline: the
// search probes at every node.
inline int ScoreFromStore(int stored, int ply) {
  if (stored == NO_UPPER_BOUND || stored == NO_LOWER_BOUND) return stored;
  if (stored >= MATE_BOUND) return stored - (ply - 1);
  if (stored <= -MATE_BOUND) return stored + (ply - 1);
  return stored;
}

inline bool ProbeTrans(int side, TransProbe& probe, int ply = 1) {
  const TransEntry* entry = transTables.transBuckets ? FindTransEntry(BucketOf(side), pos.hashKey.lock) : nullptr;
  if (entry == nullptr) {
    probe.upperDepth = probe.lowerDepth = NO_DEPTH;
    probe.failLow = 0;
    return false;
  }
  probe.move = entry->move;
  probe.upper = ScoreFromStore(entry->upper, ply);
  probe.lower = ScoreFromStore(entry->lower, ply);
  probe.upperDepth = entry->upperDepth;
  probe.lowerDepth = entry->lowerDepth;
  probe.failLow = entry->failLow & FAIL_LOW_BIT;
  return true;
}

void StoreTrans(int side, int score, int depth, int beta, Move move, int ply = 1);

// The Modern search's results, stored whole: a lower bound, an exact score (both bounds and the
// move in one write) or an upper bound.
enum TransBound { LOWER_BOUND, EXACT_SCORE, UPPER_BOUND };
// Alone, a process stores as StoreTrans does (an exact score as its two bounds). Beside other
// processes (`shared`) a helper's bound never replaces a deeper one of the position, nor one of
// the same depth that is part of an exact score (the master's always does), and a bucket's first
// slot keeps the more valuable of the search's two positions, an exact score counting as two plies
// deeper.
void StoreModernTrans(int side, int score, int depth, TransBound bound, Move move, int ply, bool shared);
void ClearTransTables();

// Marks that a process is searching the current position now, so that the others search other
// moves first. Only in an entry that exists; a store of the position clears the mark too.
void MarkBusy(int side, bool busy);
// Whether another process marked the current position as being searched.
bool IsBusy(int side);

// New entries of all processes per thousand buckets, at most 1000.
int HashFull();
