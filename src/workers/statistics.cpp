#include "workers/statistics.h"

#include "base/options.h"
#include "platform/platform.h"

ShareEntry* shareEntry;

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

void PublishWorkerStatistics(int64_t nodes, int32_t filledEntries, bool measureLoad, int elapsedMs) {
  if (shareEntry == nullptr) return;
  const int slot = context.processIndex;
  shareEntry->nodeCounts[slot] = nodes;
  shareEntry->filledEntries[slot] = filledEntries;
  if (measureLoad && elapsedMs != 0) shareEntry->cpuLoad[slot] = int32_t(int64_t(SearchCpuMs()) * 1000 / elapsedMs);
}
