/*
 * Keeps per-process search figures and chain bookkeeping in memory shared between processes. Each
 * process stores its figures in its own slot with plain writes, while the chain words are changed
 * atomically. While a block's pointer is null, its writers do nothing and its readers return 0.
 */
#include "workers/statistics.h"

#include "base/options.h"
#include "platform/platform.h"

SharedStatistics sharedStatistics;

namespace {

int64_t kernelAtSearchStart;
int64_t userAtSearchStart;

}  // namespace

void NoteSearchCpuStart() { ThreadCpuTimes(kernelAtSearchStart, userAtSearchStart); }

int SearchCpuMs() {
  int64_t kernel;
  int64_t user;
  ThreadCpuTimes(kernel, user);
  // The times are in 100 ns units; each difference is cut to whole milliseconds separately, so
  // 19999 and 19999 give 2, not 3.
  return int((kernel - kernelAtSearchStart) / 10000 + (user - userAtSearchStart) / 10000);
}

void ResetShareEntry() {
  if (sharedStatistics.shareEntry) *sharedStatistics.shareEntry = ShareEntry{};
}

void PublishWorkerStatistics(int64_t nodes, int32_t filledEntries, bool measureLoad, int elapsedMs) {
  if (sharedStatistics.shareEntry == nullptr) return;
  const int slot = context.processIndex;
  sharedStatistics.shareEntry->nodeCounts[slot] = nodes;
  sharedStatistics.shareEntry->filledEntries[slot] = filledEntries;
  // 450 ms of CPU in 500 ms gives 900; the 64-bit product cannot overflow on long searches.
  if (measureLoad && elapsedMs != 0)
    sharedStatistics.shareEntry->cpuLoad[slot] = int32_t(int64_t(SearchCpuMs()) * 1000 / elapsedMs);
}

// The chain state is written by several processes at once: atomic operations on the shared words.
void NoteTablesAttached() {
  if (sharedStatistics.chainState)
    __atomic_add_fetch(&sharedStatistics.chainState->attachedWorkers, 1, __ATOMIC_SEQ_CST);
}

int AttachedWorkers() {
  return sharedStatistics.chainState ? __atomic_load_n(&sharedStatistics.chainState->attachedWorkers, __ATOMIC_SEQ_CST)
                                     : 0;
}

void MarkLostWorker(int index) {
  // Index 3 sets bit value 8; marking a worker twice changes nothing.
  if (sharedStatistics.chainState && index > 0 && index < STATISTICS_SLOTS)
    __atomic_or_fetch(&sharedStatistics.chainState->lostWorkers, uint32_t(1) << index, __ATOMIC_SEQ_CST);
}

uint32_t TakeLostWorkers() {
  // Reading and clearing in one step keeps a mark set meanwhile for the next call.
  return sharedStatistics.chainState
             ? __atomic_exchange_n(&sharedStatistics.chainState->lostWorkers, 0u, __ATOMIC_SEQ_CST)
             : 0;
}
