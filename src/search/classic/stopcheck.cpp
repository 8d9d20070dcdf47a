#include "search/classic/stopcheck.h"

#include <cstdint>

#include "base/options.h"
#include "platform/platform.h"
#include "search/classic/clock.h"
#include "search/classic/splitpoints.h"
#include "search/inputpoll.h"
#include "search/limits.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "search/transtable.h"
#include "workers/statistics.h"

namespace {

constexpr int CHECK_INTERVAL = 50000;
// The clock and the input are also looked at between the periodic checks, every few hundred
// microseconds of search (the input at most once a millisecond), so that a search ends within a
// few milliseconds of its deadline or of "stop", whatever the position.
constexpr int CLOCK_LOOK_INTERVAL = 500;
constexpr double INPUT_LOOK_MS = 1;

}  // namespace

bool PeriodicCheck() {
  const double now = TickCountMs();
  timing.lastInputLook = now;
  PollInput();
  if (!run.searching) {
    timing.extensionState = 1;
    return true;
  }
  if (DeadlineStops(now) || (limits.nodeLimit != 0 && search.nodeCount >= limits.nodeLimit)) {
    run.searching = 0;
    return true;
  }
  timing.nextCheck = search.nodeCount + CHECK_INTERVAL;
  // About one check in four also measures the load (a worker) or reports progress (the master).
  const bool fourthCheck = (timing.nextCheck & 3) == 3;
  if (!context.isMaster)
    PublishWorkerStatistics(search.nodeCount, transTables.freshEntries, fourthCheck, int(now - run.searchStart));
  else if (fourthCheck)
    ReportProgress(now);
  KeepNextCheckInsideTheNodeLimit();
  return false;
}

bool ClockLook() {
  timing.nextClockLook = search.nodeCount + CLOCK_LOOK_INTERVAL;
  if (MasterLeft()) return true;
  const double now = TickCountMs();
  if (now - timing.lastInputLook >= INPUT_LOOK_MS) {
    timing.lastInputLook = now;
    PollInput();
    if (!run.searching) {
      timing.extensionState = 1;
      return true;
    }
  }
  if (!DeadlineStops(now)) return false;
  run.searching = 0;
  return true;
}
