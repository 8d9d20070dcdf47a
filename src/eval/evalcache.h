// The evaluation caches, one per side to move: full evaluations of positions already seen. They
// live in the instance's shared mappings, which the table set-up of the search creates.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/remainder.h"

struct EvalCacheEntry {
  uint32_t lock;  // 0 when empty
  int32_t score;
  int32_t inCheck;
};
static_assert(sizeof(EvalCacheEntry) == 12, "cache entries are packed in the shared layout");

// Bytes of a cache mapping: the slack leaves room for starting at the first 16-byte boundary.
constexpr size_t CacheMappingBytes(uint32_t entries) { return size_t(entries) * sizeof(EvalCacheEntry) + 27; }

struct EvalCaches {
  uint32_t cacheEntries;  // per cache; 0 exactly while no caches are mapped
  Remainder entryOf;      // by cacheEntries, set with it
  EvalCacheEntry* evalCache[2];
};
extern EvalCaches evalCaches;

void ClearEvalCaches();

// The cache entry of the current position for `side` to move.
EvalCacheEntry& EvalCacheSlot(int side);
// The number of the entry of a position with this index word; the caches must be mapped.
uint32_t CacheEntryNumber(uint32_t index);
