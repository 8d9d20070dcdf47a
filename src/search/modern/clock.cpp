#include "search/modern/clock.h"

#include <algorithm>
#include <cstdint>

#include "base/options.h"
#include "platform/platform.h"
#include "search/clockplan.h"
#include "search/inputpoll.h"
#include "search/limits.h"
#include "search/modern/helpers.h"
#include "search/modern/tunables.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "search/transtable.h"
#include "workers/statistics.h"

ModernClock modernClock;

namespace {

constexpr double POLL_INTERVAL_MS = 5;
constexpr double REPORT_INTERVAL_MS = 1000;
// Nodes between two looks at the clock: a fraction of a millisecond of search.
constexpr int64_t NODES_PER_LOOK = 1024;

}  // namespace

void StartModernClock(double startMs, int rootMoves) {
  ModernClock& clock = modernClock;
  clock.startMs = startMs;
  clock.nextPollMs = startMs + POLL_INTERVAL_MS;
  clock.nextReportMs = startMs + REPORT_INTERVAL_MS;
  const int side = limits.engineSide;
  if (clockPlan.timeMode == FIXED_MODE) {
    // "movetime" leaves its time in timeLeftMs; "depth", "nodes" and "infinite" leave it unlimited.
    clock.timed = clockPlan.timeLeftMs[side] < UNLIMITED_MS;
    clock.softMs = clock.hardMs = clockPlan.timeLeftMs[side];
    return;
  }
  clock.timed = true;
  const double left = std::max(0.0, limits.clockMs[side] - options.moveOverheadMs);
  const double increment = limits.incrementMs[side];
  const ModernTunables& tune = tunables;
  const int moves = clockPlan.timeMode == MOVES_TO_GO_MODE ? std::clamp(limits.movesToGo, 1, tune.movesToGoCap)
                                                           : tune.suddenDeathMoves;
  const double soft = left / moves + increment * (tune.incrementShare / 100.0);
  // No deadline passes this share (at most half) of what is left on the clock.
  const double most = left * (tune.clockShare / 100.0);
  double hard = std::min(soft * tune.hardLimitFactor, most);
  if (rootMoves == 1) hard = soft * (tune.singleMoveShare / 100.0);
  clock.softMs = std::min(soft, hard);
  clock.hardMs = std::max(1.0, hard);
}

bool ModernNextIteration(double unsettled) {
  // "movetime" is spent whole; only the clock is shared out.
  if (clockPlan.timeMode == FIXED_MODE) return true;
  const double elapsed = TickCountMs() - modernClock.startMs;
  return elapsed < modernClock.softMs * unsettled;
}

bool ModernMustStop() {
  if (!run.searching) return true;
  // Nothing stops the search before it has a move of its own to give; workers stop with the master.
  const bool mayStop = run.stopChecksOn && context.isMaster;
  // "go nodes" ends at the node it names.
  if (mayStop && limits.nodeLimit != 0 && search.nodeCount >= limits.nodeLimit) {
    run.searching = 0;
    return true;
  }
  if (search.nodeCount % NODES_PER_LOOK != 0) return false;
  ModernClock& clock = modernClock;
  const double now = TickCountMs();
  if (now >= clock.nextPollMs) {
    clock.nextPollMs = now + POLL_INTERVAL_MS;
    PollInput();
    if (!run.searching) return true;
    if (!context.isMaster)
      PublishWorkerStatistics(search.nodeCount, transTables.freshEntries, true, int(now - clock.startMs));
  }
  // A helper stops the moment its master answers, without waiting for the "stop" that comes down
  // the chain of pipes.
  if (!context.isMaster && HelpersStopped()) run.searching = 0;
  if (context.isMaster && now >= clock.nextReportMs) {
    clock.nextReportMs = now + REPORT_INTERVAL_MS;
    ReportProgress(now);
  }
  if (mayStop && clock.timed && !limits.ponder && now - clock.startMs >= clock.hardMs) run.searching = 0;
  return !run.searching;
}
