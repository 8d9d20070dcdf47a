#include "search/sharedtables.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "base/options.h"
#include "base/output.h"
#include "board/types.h"
#include "eval/evalcache.h"
#include "platform/platform.h"
#include "platform/sharedmemory.h"
#include "search/enginereset.h"
#include "search/transtable.h"

namespace {

// The five mappings in the order of creation.
enum MappingIndex { BLACK_TRANS, WHITE_TRANS, BLACK_CACHE, WHITE_CACHE, SHARE_BLOCK, MAPPING_COUNT };

const char* const SUFFIXES[MAPPING_COUNT] = {"_bttable", "_wttable", "_bptable", "_wptable", "_share_entry"};
const char* const FAILURE_TEXTS[MAPPING_COUNT] = {"no more bttable memory \n", "no more wttable memory \n",
                                                  "no more bptable memory \n", "no more wptable memory \n",
                                                  "no more share entry memory \n"};

SharedMapping mappings[MAPPING_COUNT];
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
  transTables.transBuckets = wanted.buckets < capacity.buckets ? wanted.buckets : capacity.buckets;
  evalCaches.cacheEntries = wanted.entries < capacity.entries ? wanted.entries : capacity.entries;
  transTables.bucketOf = RemainderBy(transTables.transBuckets);
  evalCaches.entryOf = RemainderBy(evalCaches.cacheEntries);
}

void ForgetTables() {
  for (SharedMapping& mapping : mappings) ReleaseSharedMapping(mapping);
  transTables.transTable[WHITE] = transTables.transTable[BLACK] = nullptr;
  evalCaches.evalCache[WHITE] = evalCaches.evalCache[BLACK] = nullptr;
  sharedStatistics.shareEntry = nullptr;
  sharedStatistics.chainState = nullptr;
  sharedStatistics.searchShare = nullptr;
  sharedStatistics.helperShare = nullptr;
  capacity = TableSizes{0, 0};
  AdoptSizes();
}

void UseMappedTables() {
  transTables.transTable[BLACK] = UsableRegion<TransBucket>(mappings[BLACK_TRANS].view);
  transTables.transTable[WHITE] = UsableRegion<TransBucket>(mappings[WHITE_TRANS].view);
  evalCaches.evalCache[BLACK] = UsableRegion<EvalCacheEntry>(mappings[BLACK_CACHE].view);
  evalCaches.evalCache[WHITE] = UsableRegion<EvalCacheEntry>(mappings[WHITE_CACHE].view);
  sharedStatistics.shareEntry = static_cast<ShareEntry*>(mappings[SHARE_BLOCK].view);
  sharedStatistics.chainState =
      reinterpret_cast<ChainState*>(static_cast<char*>(mappings[SHARE_BLOCK].view) + sizeof(ShareEntry));
  sharedStatistics.searchShare =
      static_cast<char*>(mappings[SHARE_BLOCK].view) + sizeof(ShareEntry) + sizeof(ChainState);
  sharedStatistics.helperShare = static_cast<char*>(mappings[SHARE_BLOCK].view) + HELPER_SHARE_OFFSET;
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
