// The instance's five shared mappings: both transposition tables, both evaluation caches and the
// statistics block. The master creates them and every worker maps them by name.
#pragma once
#include <cstddef>
#include <cstdint>

#include "workers/statistics.h"

// Requested sizes are raised to the minimum; the maximum is the Hash option's 1024 MB.
constexpr int MIN_TABLE_KB = 256;
constexpr int MAX_TABLE_KB = 1024 * 1024;

struct TableSizes {
  uint32_t buckets;  // per transposition table
  uint32_t entries;  // per evaluation cache
};
TableSizes TableSizesFor(int kb);

// The statistics block, the chain state, the search's share and the helpers' share after it.
constexpr size_t HELPER_SHARE_OFFSET = (sizeof(ShareEntry) + sizeof(ChainState) + SEARCH_SHARE_BYTES + 15) / 16 * 16;
constexpr size_t SHARE_ENTRY_BYTES = HELPER_SHARE_OFFSET + HELPER_SHARE_BYTES;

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
