#include "workers/statistics.h"

#include "base/options.h"
#include "platform/platform.h"

ShareEntry* shareEntry;
ChainState* chainState;

namespace {

int64_t kernelAtSearchStart;
int64_t userAtSearchStart;

}  // namespace

void NoteSearchCpuStart() { ThreadCpuTimes(kernelAtSearchStart, userAtSearchStart); }

int SearchCpuMs() {
  int64_t kernel;
  int64_t user;
  ThreadCpuTimes(kernel, user);
  return int((kernel - kernelAtSearchStart) / 10000 + (user - userAtSearchStart) / 10000);
}

void ResetShareEntry() {
  if (shareEntry) *shareEntry = ShareEntry{};
}

void PublishWorkerStatistics(int64_t nodes, int32_t filledEntries, bool measureLoad, int elapsedMs) {
  if (shareEntry == nullptr) return;
  const int slot = context.processIndex;
  shareEntry->nodeCounts[slot] = nodes;
  shareEntry->filledEntries[slot] = filledEntries;
  if (measureLoad && elapsedMs != 0) shareEntry->cpuLoad[slot] = int32_t(int64_t(SearchCpuMs()) * 1000 / elapsedMs);
}

// The chain state is written by several processes at once: atomic operations on the shared words.
void NoteTablesAttached() {
  if (chainState) __atomic_add_fetch(&chainState->attachedWorkers, 1, __ATOMIC_SEQ_CST);
}

int AttachedWorkers() { return chainState ? __atomic_load_n(&chainState->attachedWorkers, __ATOMIC_SEQ_CST) : 0; }

void MarkLostWorker(int index) {
  if (chainState && index > 0 && index < STATISTICS_SLOTS)
    __atomic_or_fetch(&chainState->lostWorkers, uint32_t(1) << index, __ATOMIC_SEQ_CST);
}

uint32_t TakeLostWorkers() {
  return chainState ? __atomic_exchange_n(&chainState->lostWorkers, 0u, __ATOMIC_SEQ_CST) : 0;
}
