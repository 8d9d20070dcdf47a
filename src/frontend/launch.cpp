#include "frontend/launch.h"

#include <cstdint>
#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "board/movegen.h"
#include "board/position.h"
#include "platform/platform.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/timeman.h"
#include "workers/statistics.h"
#include "workers/workers.h"

namespace {

// The search thread's CPU time against the wall time of the search, per mille, plus the workers'.
void ReportCpuLoad() {
  const int elapsed = int(TickCountMs() - searchStart);
  if (elapsed == 0) return;
  int64_t load = int64_t(SearchCpuMs()) * 1000 / elapsed;
  for (int32_t workerLoad : shareEntry->cpuLoad) load += workerLoad;
  SendLine("info cpuload %d", int(load));
}

}  // namespace

bool RunSearch(bool ponder) {
  limits.ponder = ponder;
  return DriveSearch(pos.rootEpSquare);
}

void LaunchSearch() {
  DebugLine("Starting QEL");
  if (CountLegalMoves(pos.rootSide, pos.rootEpSquare) == 0) {
    DebugLine("No Moves!");
    return;
  }
  ponderMoveText[0] = '\0';
  NoteSearchCpuStart();
  // A book move took no search time to report.
  if (RunSearch(limits.ponder) && context.isMaster) ReportCpuLoad();
  // The searches below end with this one.
  if (context.forwardsDownstream) {
    WriteDownstream("stop\n");
    DebugLine("send stop pipe (%d): %s", context.downstreamPipe, "stop\n");
  }
  if (!context.isMaster) return;
  if (std::strlen(ponderMoveText) > 1)
    SendLine("bestmove %s ponder %s", bestMoveText, ponderMoveText);
  else
    SendLine("bestmove %s", bestMoveText);
  DebugLine("Ending QEL with %s", bestMoveText);
}
