#include "search/clockplan.h"

#include <climits>

#include "base/options.h"

ClockPlan clockPlan;

namespace {

// The whole seconds of a clock. "go depth", "movetime", "nodes" and "infinite" leave the clock at
// UNLIMITED_MS for the next "go", far beyond an int: it is held to the int's range.
int WholeSeconds(double clockMs) {
  const double seconds = clockMs * 0.001;
  if (seconds >= INT_MAX) return INT_MAX;
  if (seconds <= INT_MIN) return INT_MIN;
  return int(seconds);
}

// The clock less the reserve: whole seconds at the default, milliseconds below it.
double ClockLessReserve(double clockMs, int reserveMs) {
  if (!FineClock()) {
    const int seconds = WholeSeconds(clockMs);
    const int reserveSeconds = reserveMs / 1000;
    return double((seconds > reserveSeconds ? seconds : reserveSeconds) - reserveSeconds) * 1000;
  }
  return clockMs > reserveMs ? clockMs - reserveMs : 0;
}

// The part of the increment a budget counts on: whole seconds at the default reserve.
double CountedIncrementMs(int incrementMsGiven) {
  return FineClock() ? incrementMsGiven : double(incrementMsGiven / 1000 * 1000);
}

// The Clock Reserve stays on the clock: half of it with moves to go, all of it without.
void PlanMovesToGo(int movesToGo, double clockMs) {
  clockPlan.movesToControl[0] = clockPlan.movesToControl[1] = movesToGo;
  clockPlan.timeMode = MOVES_TO_GO_MODE;
  clockPlan.maxDepth = MAX_DEPTH_LIMIT;
  clockPlan.timeLeftMs[0] = clockPlan.timeLeftMs[1] = ClockLessReserve(clockMs, options.clockReserveMs / 2);
}

void PlanClockMode(double clockMs, int incrementMsGiven) {
  clockPlan.movesToControl[0] = clockPlan.movesToControl[1] = NO_CONTROL;
  clockPlan.timeMode = CLOCK_MODE;
  clockPlan.maxDepth = MAX_DEPTH_LIMIT;
  clockPlan.incrementMs = CountedIncrementMs(incrementMsGiven);
  clockPlan.timeLeftMs[0] = clockPlan.timeLeftMs[1] = ClockLessReserve(clockMs, options.clockReserveMs);
}

// The engine's time left and depth limit replace the clock's plan.
void FixTime(int side, double timeLeftMs, int depth) {
  clockPlan.timeLeftMs[side] = timeLeftMs;
  clockPlan.timeMode = FIXED_MODE;
  clockPlan.maxDepth = depth < MAX_DEPTH_LIMIT ? depth : MAX_DEPTH_LIMIT;
}

}  // namespace

bool FineClock() { return options.clockReserveMs < DEFAULT_CLOCK_RESERVE_MS; }

bool OnClock() { return clockPlan.timeMode == CLOCK_MODE || clockPlan.timeMode == MOVES_TO_GO_MODE; }

void PlanClock(const SearchLimits& given) {
  const int side = given.engineSide;
  const double clockMs = given.clockGiven[side] ? given.clockMs[side] : clockPlan.timeLeftMs[side];
  if (given.movesToGo != NO_MOVES_TO_GO)
    PlanMovesToGo(given.movesToGo, clockMs);
  else
    PlanClockMode(clockMs, given.incrementMs[side]);
  if (given.depthLimit > 0) FixTime(side, UNLIMITED_MS, given.depthLimit);
  if (given.moveTimeGiven) FixTime(side, given.moveTimeMs, MAX_DEPTH_LIMIT);
  if (given.infinite) FixTime(side, UNLIMITED_MS, MAX_DEPTH_LIMIT);
  if (given.mateDepth > 0) FixTime(side, UNLIMITED_MS, given.mateDepth);
  if (given.nodesGiven) FixTime(side, UNLIMITED_MS, MAX_DEPTH_LIMIT);
}

bool InfiniteOrMoveTime() { return clockPlan.timeMode == FIXED_MODE && clockPlan.maxDepth == MAX_DEPTH_LIMIT; }
