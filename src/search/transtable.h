// Transposition tables and evaluation caches, one of each per side to move, in shared memory so
// that every process of the instance reads and writes the same ones.
#pragma once
#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "eval/evalcache.h"
#include "workers/statistics.h"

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
  int32_t failLow;  // 1 when the latest bound written was an upper bound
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

// Requested sizes are raised to the minimum; the maximum is the Hash option's 1024 MB.
constexpr int MIN_TABLE_KB = 256;
constexpr int MAX_TABLE_KB = 1024 * 1024;

struct TableSizes {
  uint32_t buckets;  // per transposition table
  uint32_t entries;  // per evaluation cache
};
TableSizes TableSizesFor(int kb);

// Bytes of each mapping: the slack leaves room for starting at the first 16-byte boundary.
constexpr size_t TransMappingBytes(uint32_t buckets) { return size_t(buckets) * sizeof(TransBucket) + 75; }
// The statistics block and the chain state after it.
constexpr size_t SHARE_ENTRY_BYTES = sizeof(ShareEntry) + sizeof(ChainState);

// The sizes in force (with cacheEntries). Both are 0 exactly while no tables are mapped, and the
// tables are never smaller than these counts say.
extern uint32_t transBuckets;  // buckets per transposition table
extern TransBucket* transTable[2];
// The number of the bucket of a position with this index word; the tables must be mapped.
uint32_t BucketNumber(uint32_t index);

// Raised at every "go" of this process, from 0 at every table set-up: the processes of an
// instance see the same "go" lines, so they agree on which search is the current one.
extern int searchId;
extern int freshEntries;  // first entries this process filled with a new position since "go"

// Master: creates the five mappings of the instance sized from kb and prepares the engine state.
// Worker: only computes the sizes. False when a mapping could not be created; nothing is mapped
// then. A master that already holds its mappings (a repeated "uci") keeps them: see the .cpp.
bool CreateTables(int kb);
// Worker: maps the master's five mappings by name and prepares the engine state. False, with
// nothing mapped, when a mapping is missing or smaller than the sizes CreateTables computed.
bool AttachTables();
// Unmaps the five mappings; the creator also removes their names. Harmless when nothing is mapped.
void ReleaseSharedTables();
// Removes the names of the instance's five mappings, whoever created them; for a worker whose
// master has gone.
void RemoveTableNames();
bool TablesMapped();

// Mate scores count from the root (a side mated at ply p scores p - MATE_SCORE); in the table they
// count from the node that stored them, so that a position met at another ply gets its true mate
// distance. `ply` is the node's ply; at the root (ply 1) nothing changes.
bool ProbeTrans(int side, TransProbe& probe, int ply = 1);
void StoreTrans(int side, int score, int depth, int beta, Move move, int ply = 1);
void ClearTransTables();

// New entries of all processes per thousand buckets, at most 1000.
int HashFull();
