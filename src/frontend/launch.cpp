#include "frontend/launch.h"

#include <cstdint>
#include <cstring>

#include "board/movegen.h"
#include "board/position.h"
#include "frontend/go_command.h"
#include "frontend/options.h"
#include "frontend/output.h"
#include "platform/platform.h"
#include "search/driver.h"
#include "search/timeman.h"
#include "workers/statistics.h"

namespace {

// The search thread's CPU time against the wall time of the search, per mille, plus the workers'.
void ReportCpuLoad(int64_t kernelStart, int64_t userStart) {
  int64_t kernel;
  int64_t user;
  ThreadCpuTimes(kernel, user);
  const int64_t cpuMs = (kernel - kernelStart) / 10000 + (user - userStart) / 10000;
  const int elapsed = int(TickCountMs() - searchStart);
  if (elapsed == 0) return;
  int64_t load = cpuMs * 1000 / elapsed;
  for (int32_t workerLoad : shareEntry->cpuLoad) load += workerLoad;
  SendLine("info cpuload %d", int(load));
}

}  // namespace

void RunSearch(bool ponder) {
  limits.ponder = ponder;
  DriveSearch(pos.rootEpSquare);
}

void LaunchSearch() {
  DebugLine("Starting QEL");
  if (CountLegalMoves(pos.rootSide, pos.rootEpSquare) == 0) {
    DebugLine("No Moves!");
    return;
  }
  ponderMoveText[0] = '\0';
  int64_t kernelStart;
  int64_t userStart;
  ThreadCpuTimes(kernelStart, userStart);
  RunSearch(limits.ponder);
  if (!context.isMaster) return;
  ReportCpuLoad(kernelStart, userStart);
  if (std::strlen(ponderMoveText) > 1)
    SendLine("bestmove %s ponder %s", bestMoveText, ponderMoveText);
  else
    SendLine("bestmove %s", bestMoveText);
  DebugLine("Ending QEL with %s", bestMoveText);
}
