#include "frontend/launch.h"

#include <cstdint>
#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "board/attack.h"
#include "board/movegen.h"
#include "board/position.h"
#include "frontend/position_command.h"
#include "platform/platform.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "search/clockplan.h"
#include "workers/statistics.h"
#include "workers/workers.h"

namespace {

// The search thread's CPU time against the wall time of the search, per mille, plus the workers'.
void ReportCpuLoad() {
  const int elapsed = int(TickCountMs() - run.searchStart);
  if (elapsed == 0) return;
  int64_t load = int64_t(SearchCpuMs()) * 1000 / elapsed;
  for (int32_t workerLoad : sharedStatistics.shareEntry->cpuLoad) load += workerLoad;
  // Per mille, as GUIs read it; the workers' processors add to the master's.
  SendLine("info cpuload %d", int(load > 1000 ? 1000 : load < 0 ? 0 : load));
}

// Mated or stalemated: the score says which, and the null move answers once the GUI lets it.
void AnswerWithoutMoves() {
  if (!context.isMaster) return;
  const bool mated = IsInCheck(pos.rootSide);
  const char* wdl = !options.showWdl ? "" : mated ? " wdl 0 0 1000" : " wdl 0 1000 0";
  SendLine("info depth 0 score %s%s", mated ? "mate 0" : "cp 0", wdl);
  HoldAnswer();
  SendLine("bestmove %s", NULL_MOVE_TEXT);
}

}  // namespace

bool RunSearch(bool ponder) {
  limits.ponder = ponder;
  return DriveSearch(pos.rootEpSquare);
}

void LaunchSearch() {
  DebugLine("Starting QEL");
  if (!positionCommand.positionPlayable) {
    // Never a move of an earlier position.
    if (context.isMaster) SendLine("bestmove %s", NULL_MOVE_TEXT);
    return;
  }
  if (CountLegalMoves(pos.rootSide, pos.rootEpSquare) == 0) {
    DebugLine("No Moves!");
    AnswerWithoutMoves();
    return;
  }
  NoteSearchCpuStart();
  // A book move took no search time to report.
  if (RunSearch(limits.ponder) && context.isMaster) {
    ReportTotals();
    ReportCpuLoad();
  }
  // The searches below end with this one. A Modern helper that ends by itself (at its deepest
  // iteration, a mate it was asked for) leaves the helpers below it to the master's stop.
  if (context.forwardsDownstream && (context.isMaster || options.search != MODERN_SEARCH)) {
    WriteDownstream("stop\n");
    DebugLine("send stop pipe (%d): %s", context.downstreamPipe, "stop\n");
  }
  if (!context.isMaster) return;
  if (std::strlen(root.ponderMoveText) > 1)
    SendLine("bestmove %s ponder %s", root.bestMoveText, root.ponderMoveText);
  else
    SendLine("bestmove %s", root.bestMoveText);
  DebugLine("Ending QEL with %s", root.bestMoveText);
}
