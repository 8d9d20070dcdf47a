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

// The mapped block of the instance; nullptr while no tables are mapped. Set by the table set-up
// in the master and by AttachTables in a worker.
extern ShareEntry* shareEntry;

// CPU time of this process's search thread since NoteSearchCpuStart, in milliseconds.
void NoteSearchCpuStart();
int SearchCpuMs();

// A worker's figures of its current search, into its own slot.
void PublishWorkerStatistics(int64_t nodes, int32_t filledEntries, bool measureLoad, int elapsedMs);
