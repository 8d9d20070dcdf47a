// The shared statistics block "qel_<instance>_share_entry": each worker's figures of its current
// search in its own slot; slot 0 (the master) is never written.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int STATISTICS_SLOTS = 32;

struct ShareEntry {
  int64_t nodeCounts[STATISTICS_SLOTS];     // nodes searched by process i in its current search
  int32_t filledEntries[STATISTICS_SLOTS];  // first entries it newly filled (its freshEntries)
  int32_t cpuLoad[STATISTICS_SLOTS];        // per mille of the time since its search started
};
static_assert(offsetof(ShareEntry, nodeCounts) == 0, "shared layout of the statistics block");
static_assert(offsetof(ShareEntry, filledEntries) == 256, "shared layout of the statistics block");
static_assert(offsetof(ShareEntry, cpuLoad) == 384, "shared layout of the statistics block");
static_assert(sizeof(ShareEntry) == 512, "shared layout of the statistics block");

// The chain's own bookkeeping, in the same mapping right after the statistics block.
struct ChainState {
  int32_t attachedWorkers;  // workers that have mapped the tables since the master made them
  uint32_t lostWorkers;     // bit k: worker k has died; set by the process above it
};

// The mapped block of the instance and the chain state after it; nullptr while no tables are
// mapped. Set by the table set-up in the master and by AttachTables in a worker.
// After the chain state, the room the search keeps for what its master shares with the workers
// (the Classic search's nodes of the first plies).
constexpr size_t SEARCH_SHARE_BYTES = 19104;
// After that, the room for what the Modern search's helpers share with their master.
constexpr size_t HELPER_SHARE_BYTES = 2048;

struct SharedStatistics {
  ShareEntry* shareEntry;
  ChainState* chainState;
  void* searchShare;  // SEARCH_SHARE_BYTES
  void* helperShare;  // HELPER_SHARE_BYTES, 16-byte aligned
};
extern SharedStatistics sharedStatistics;

// A worker has mapped the tables; the master waits for all of them before it removes the names.
void NoteTablesAttached();
int AttachedWorkers();

// A process has found its downstream worker dead; the master takes the marks to report them.
void MarkLostWorker(int index);
uint32_t TakeLostWorkers();

// CPU time of this process's search thread since NoteSearchCpuStart, in milliseconds.
void NoteSearchCpuStart();
int SearchCpuMs();

// Master, at every "go": clears every worker's figures, which the workers then write anew.
void ResetShareEntry();

// A worker's figures of its current search, into its own slot.
void PublishWorkerStatistics(int64_t nodes, int32_t filledEntries, bool measureLoad, int elapsedMs);
