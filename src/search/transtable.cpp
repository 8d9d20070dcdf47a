#include "search/transtable.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "base/constants.h"
#include "base/options.h"
#include "base/output.h"
#include "base/remainder.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "book/book.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "platform/sharedmemory.h"
#include "search/limits.h"
#include "search/ordering.h"
#include "search/searchstate.h"
#include "search/startup.h"
#include "search/timeman.h"
#include "workers/statistics.h"

uint32_t transBuckets;
TransBucket* transTable[2];
int searchId;
int freshEntries;

namespace {

// The five mappings in the order of creation.
enum MappingIndex { BLACK_TRANS, WHITE_TRANS, BLACK_CACHE, WHITE_CACHE, SHARE_BLOCK, MAPPING_COUNT };

const char* const SUFFIXES[MAPPING_COUNT] = {"_bttable", "_wttable", "_bptable", "_wptable", "_share_entry"};
const char* const FAILURE_TEXTS[MAPPING_COUNT] = {"no more bttable memory \n", "no more wttable memory \n",
                                                  "no more bptable memory \n", "no more wptable memory \n",
                                                  "no more share entry memory \n"};

SharedMapping mappings[MAPPING_COUNT];
Remainder byTransBuckets;
TableSizes wanted;    // the sizes the last CreateTables computed
TableSizes capacity;  // what the mapped tables hold; zero while nothing is mapped

size_t MappingBytes(int index, TableSizes sizes) {
  switch (index) {
    case BLACK_TRANS:
    case WHITE_TRANS: return TransMappingBytes(sizes.buckets);
    case BLACK_CACHE:
    case WHITE_CACHE: return CacheMappingBytes(sizes.entries);
    default: return SHARE_ENTRY_BYTES;
  }
}

template <typename T>
T* UsableRegion(void* view) {
  return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(view) + 15) & ~uintptr_t(15));
}

// The computed sizes take effect as far as the mapped tables hold them.
void AdoptSizes() {
  transBuckets = wanted.buckets < capacity.buckets ? wanted.buckets : capacity.buckets;
  cacheEntries = wanted.entries < capacity.entries ? wanted.entries : capacity.entries;
}

void ForgetTables() {
  for (SharedMapping& mapping : mappings) ReleaseSharedMapping(mapping);
  transTable[WHITE] = transTable[BLACK] = nullptr;
  evalCache[WHITE] = evalCache[BLACK] = nullptr;
  shareEntry = nullptr;
  chainState = nullptr;
  capacity = TableSizes{0, 0};
  AdoptSizes();
}

void UseMappedTables() {
  transTable[BLACK] = UsableRegion<TransBucket>(mappings[BLACK_TRANS].view);
  transTable[WHITE] = UsableRegion<TransBucket>(mappings[WHITE_TRANS].view);
  evalCache[BLACK] = UsableRegion<EvalCacheEntry>(mappings[BLACK_CACHE].view);
  evalCache[WHITE] = UsableRegion<EvalCacheEntry>(mappings[WHITE_CACHE].view);
  shareEntry = static_cast<ShareEntry*>(mappings[SHARE_BLOCK].view);
  chainState = reinterpret_cast<ChainState*>(static_cast<char*>(mappings[SHARE_BLOCK].view) + sizeof(ShareEntry));
  capacity = wanted;
  AdoptSizes();
}

// Every exit through std::exit (quit, end of input, the refusal, a failed tablebase cache)
// removes the names, so that nothing of the instance stays in /dev/shm.
void ReleaseAtExit() { ReleaseSharedTables(); }

void RegisterExitRelease() {
  static bool registered = false;
  if (!registered) registered = std::atexit(ReleaseAtExit) == 0;
}

// What follows creation in the master and attachment in a worker. A position that the GUI has
// set up stays, with its side to move and en passant square: a Hash change between "position"
// and "go" must not make the engine answer for the start position, or for the wrong side. (A
// board that was never set up has no king in its piece lists.)
void PrepareEngineState() {
  // Every process of the instance counts its searches from here, so that all of them take the
  // entries written in the current search as current and keep the deeper first slot.
  searchId = 0;
  static Position setUp;
  const bool keepPosition = pos.slotCount[WHITE] > 0;
  if (keepPosition) setUp = pos;
  ClearEvalCaches();
  ClearTransTables();
  ClearHistory();
  InitTables();
  RebuildDerivedState();
  if (keepPosition) {
    pos = setUp;
    stage = kingActivityStage = -1;
  }
  pos.lastIrreversiblePly = pos.gamePly;
  rootScore = 0;
  previousScore = 0;
  maxDepth = MAX_DEPTH_LIMIT;
  limits.nodeLimit = 0;
  // A worker joins a game that is already under way: its book starts as at a new game.
  bookActive = !context.isMaster && options.ownBook;
  bookMisses = 0;
}

TransEntry* FindEntry(TransBucket& bucket, uint32_t lock) {
  if (bucket.first.lock == lock) return &bucket.first;
  if (bucket.second.lock == lock) return &bucket.second;
  return nullptr;
}

// A mate found at a node is stored as a distance from that node. No stored mate reaches ±30000,
// which stay the marks of a missing bound: a side is mated at the node's ply at the earliest.
int ScoreForStore(int score, int ply) {
  if (score >= MATE_BOUND) return score + (ply - 1);
  if (score <= -MATE_BOUND) return score - (ply - 1);
  return score;
}

int ScoreFromStore(int stored, int ply) {
  if (stored == NO_UPPER_BOUND || stored == NO_LOWER_BOUND) return stored;
  if (stored >= MATE_BOUND) return stored - (ply - 1);
  if (stored <= -MATE_BOUND) return stored + (ply - 1);
  return stored;
}

TransBucket& BucketOf(int side) { return transTable[side == WHITE ? WHITE : BLACK][BucketNumber(pos.hashKey.index)]; }

// Creates the five mappings under the instance's name. SHARED_EXISTS when a name is taken: it is
// never opened, whoever holds it; what this attempt created is released on every failure.
SharedResult CreateMappings() {
  for (int index = 0; index < MAPPING_COUNT; index++) {
    const SharedResult result =
        CreateSharedMapping(context.instanceName, SUFFIXES[index], MappingBytes(index, wanted), mappings[index]);
    if (result != SHARED_DONE) {
      if (result == SHARED_FAILED) ReportSystemError(FAILURE_TEXTS[index]);
      ForgetTables();
      return result;
    }
    if (index >= WHITE_TRANS && index <= WHITE_CACHE) DebugLine("re-Memory Mapped %d", index);
  }
  return SHARED_DONE;
}

// Instance names tried when names are taken: with an unpredictable number in each, a second
// clash means that the names are being taken on purpose.
constexpr int INSTANCE_NAME_TRIES = 8;

}  // namespace

uint32_t BucketNumber(uint32_t index) { return RemainderOf(index, transBuckets, byTransBuckets); }

TableSizes TableSizesFor(int kb) {
  if (kb < MIN_TABLE_KB) kb = MIN_TABLE_KB;
  if (kb > MAX_TABLE_KB) kb = MAX_TABLE_KB;
  // Computed in 64 bits; kb × 2048 stays below 2^32 for every kb up to MAX_TABLE_KB (1024 MB gives
  // exactly 2^31), so the results equal those of unsigned 32-bit arithmetic.
  const uint64_t k = uint64_t(kb);
  return TableSizes{uint32_t(k * 2048 / 360 - 1), uint32_t(k * 1024 / 72 - 1)};
}

bool TablesMapped() { return mappings[SHARE_BLOCK].view != nullptr; }

// A repeated set-up is told apart from a real shortage by what this process holds, before any
// system call: a master that still holds its own mappings (a second "uci") keeps them as they are,
// neither cleared nor with the game state reset, and the new sizes take effect as far as the
// mapped tables hold them (without an "already exists" report). Any failure
// to create is real: what this attempt created is released, nothing stays mapped, and the result
// is false, on which the command loop ends the process. A name that is taken makes the instance
// take another.
bool CreateTables(int kb) {
  wanted = TableSizesFor(kb);
  if (!context.isMaster || TablesMapped()) {
    if (context.isMaster) DebugLine("re-Memory Mapped 0");
    AdoptSizes();
    return true;
  }
  DebugLine("re-Memory Mapped 0");
  // Every set-up takes a fresh name: the last one may have been seen (a worker's command line
  // shows it) and taken since.
  SharedResult result = SHARED_EXISTS;
  for (int tries = 0; result == SHARED_EXISTS && tries < INSTANCE_NAME_TRIES; tries++) {
    if (!NewInstanceName(context.instanceName)) {
      ReportSystemError(FAILURE_TEXTS[0]);
      return false;
    }
    result = CreateMappings();
  }
  if (result == SHARED_EXISTS) {
    errno = EEXIST;
    ReportSystemError(FAILURE_TEXTS[0]);
  }
  if (result != SHARED_DONE) return false;
  RegisterExitRelease();
  UseMappedTables();
  DebugLine("re-Memory Mapped %llu %llu %llu %llu %llu",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mappings[WHITE_CACHE].view)),
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mappings[BLACK_CACHE].view)),
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mappings[WHITE_TRANS].view)),
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mappings[BLACK_TRANS].view)),
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mappings[SHARE_BLOCK].view)));
  PrepareEngineState();
  return true;
}

bool AttachTables() {
  ReleaseSharedTables();
  if (wanted.buckets == 0) return false;  // sized by CreateTables first
  for (int index = 0; index < MAPPING_COUNT; index++)
    if (!OpenSharedMapping(context.instanceName, SUFFIXES[index], mappings[index]) ||
        mappings[index].size < MappingBytes(index, wanted)) {
      ForgetTables();
      return false;
    }
  RegisterExitRelease();
  UseMappedTables();
  PrepareEngineState();
  return true;
}

void ReleaseSharedTables() { ForgetTables(); }

void RemoveTableNames() {
  for (const char* suffix : SUFFIXES) UnlinkSharedName(context.instanceName, suffix);
}

bool ProbeTrans(int side, TransProbe& probe, int ply) {
  const TransEntry* entry = transBuckets ? FindEntry(BucketOf(side), pos.hashKey.lock) : nullptr;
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
  probe.failLow = entry->failLow;
  return true;
}

void StoreTrans(int side, int score, int depth, int beta, Move move, int ply) {
  if (transBuckets == 0) return;
  TransBucket& bucket = BucketOf(side);
  const uint32_t lock = pos.hashKey.lock;
  const bool lowerBound = score >= beta;
  score = ScoreForStore(score, ply);

  if (TransEntry* entry = FindEntry(bucket, lock)) {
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
    if (entry == &bucket.first) bucket.searchId = searchId;
    return;
  }

  TransEntry* target = &bucket.first;
  if (bucket.searchId == searchId) {
    // The first slot keeps the deeper of this search's positions; the second takes the new one.
    if (bucket.first.lowerDepth < bucket.second.lowerDepth || bucket.first.upperDepth < bucket.second.upperDepth)
      bucket.first = bucket.second;
    target = &bucket.second;
  } else {
    bucket.searchId = searchId;
    freshEntries++;
  }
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

void ClearTransTables() {
  if (transBuckets == 0) return;
  const TransEntry empty{0, NO_MOVE, NO_UPPER_BOUND, NO_LOWER_BOUND, NO_DEPTH, NO_DEPTH, 0};
  const TransBucket cleared{empty, 0, empty};
  for (TransBucket* table : transTable)
    for (uint32_t bucket = 0; bucket < transBuckets; bucket++) table[bucket] = cleared;
}

int HashFull() {
  int64_t total = freshEntries;
  if (shareEntry != nullptr)
    for (int slot = 0; slot < STATISTICS_SLOTS; slot++) total += shareEntry->filledEntries[slot];
  const int64_t buckets = 2 * int64_t(transBuckets);
  if (buckets == 0) return 0;
  // Processes see each other's first entries as old, so the count can pass the buckets; a GUI
  // reads per mille.
  const int64_t figure = total * 1000 / buckets;
  return figure > 1000 ? 1000 : figure < 0 ? 0 : int(figure);
}
