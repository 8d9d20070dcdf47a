#include "search/stopcheck.h"

#include <cstdint>

#include "base/options.h"
#include "platform/platform.h"
#include "search/limits.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "search/timeman.h"
#include "search/transtable.h"
#include "workers/statistics.h"

namespace {

constexpr int CHECK_INTERVAL = 50000;
// Below the default reserve the clock is also looked at between the periodic checks, every few
// hundred microseconds of search, so that a search ends within a few milliseconds of its deadline.
constexpr int CLOCK_LOOK_INTERVAL = 500;
// The node limit stops a search once going on to the next check would overrun it by more.
constexpr int64_t NODE_LIMIT_OVERRUN = 10000;

void (*searchInputHandler)();

bool PeriodicCheck() {
  const double now = TickCountMs();
  PollInput();
  if (!timing.searching) {
    timing.extensionState = 1;
    return true;
  }
  if (DeadlineStops(now)) {
    timing.searching = 0;
    return true;
  }
  timing.nextCheck = search.nodeCount + CHECK_INTERVAL;
  // About one check in four also measures the load (a worker) or reports progress (the master).
  const bool fourthCheck = (timing.nextCheck & 3) == 3;
  if (!context.isMaster)
    PublishWorkerStatistics(search.nodeCount, transTables.freshEntries, fourthCheck, int(now - timing.searchStart));
  else if (fourthCheck)
    ReportProgress(now);
  if (limits.nodeLimit != 0 && limits.nodeLimit + NODE_LIMIT_OVERRUN < timing.nextCheck) {
    timing.searching = 0;
    return true;
  }
  return false;
}

bool ClockLook() {
  timing.nextClockLook = search.nodeCount + CLOCK_LOOK_INTERVAL;
  if (!DeadlineStops(TickCountMs())) return false;
  timing.searching = 0;
  return true;
}

}  // namespace

void SetSearchInputHandler(void (*handler)()) { searchInputHandler = handler; }

void PollInput() {
  if (searchInputHandler) searchInputHandler();
}

bool ShouldStop() {
  if (!timing.searching) return true;
  if (search.nodeCount > timing.nextCheck) return PeriodicCheck();
  if (search.nodeCount > timing.nextClockLook) return ClockLook();
  return false;
}
