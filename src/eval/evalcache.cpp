/*
 * Maps a position to its single slot, by side to move and index word; the caller compares locks
 * and overwrites.
 */
#include "eval/evalcache.h"

#include "base/remainder.h"
#include "board/position.h"

EvalCaches evalCaches;

void ClearEvalCaches() {
  if (evalCaches.cacheEntries == 0) return;
  // Zeroing the lock is enough: Evaluate reads the other fields only after a match.
  for (EvalCacheEntry* cache : evalCaches.evalCache)
    for (uint32_t entry = 0; entry < evalCaches.cacheEntries; entry++) cache[entry].lock = 0;
}

uint32_t CacheEntryNumber(uint32_t index) { return RemainderOf(index, evalCaches.entryOf); }

EvalCacheEntry& EvalCacheSlot(int side) {
  if (evalCaches.cacheEntries == 0) {
    // No caches before the set-up: a scratch entry that never matches the position.
    static EvalCacheEntry scratch;
    // Refilled on every call, because Evaluate may have stored the previous position's lock here.
    scratch = EvalCacheEntry{~pos.hashKey.lock, 0, 0};
    return scratch;
  }
  return evalCaches.evalCache[side == WHITE ? WHITE : BLACK][CacheEntryNumber(pos.hashKey.index)];
}
