#include "search/timeman.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "base/options.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/report.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/transtable.h"
#include "workers/statistics.h"

int timeMode = FIXED_MODE;
double incrementMs;
int movesToControl[2] = {NO_CONTROL, NO_CONTROL};
int maxDepth = MAX_DEPTH_LIMIT;
int searching;
int extensionState;
double searchStart;
double softDeadline;
double hardDeadline;
double baseBudget;
int64_t nextCheck;
int stopChecksOn;
void (*searchInputHandler)();

namespace {

constexpr int CHECK_INTERVAL = 50000;
constexpr double MIN_BUDGET_MS = 25;

// Below the default reserve the clock is also looked at between the periodic checks, every few
// hundred microseconds of search, so that a search ends within a few milliseconds of its deadline.
constexpr int CLOCK_LOOK_INTERVAL = 500;
constexpr int64_t NO_CLOCK_LOOK = INT64_MAX;
int64_t nextClockLook = NO_CLOCK_LOOK;

// Below the default reserve the clock counts in milliseconds and keeps clear of the reserve; at
// the default every rule counts whole seconds as it always has.
bool FineClock() { return options.clockReserveMs < DEFAULT_CLOCK_RESERVE_MS; }

// How far the score may move before the clock gives it more time.
int ScoreMargin() { return (std::abs(currentScore) >> 4) + 25; }

bool OnClock() { return timeMode == CLOCK_MODE || timeMode == MOVES_TO_GO_MODE; }

// On the clock no deadline passes half of the time the GUI really gave (the reserve may have left
// nothing, while the increment still makes a budget), nor the 25 ms minimum.
void KeepDeadlinesInsideTheClock() {
  if (!OnClock()) return;
  const double half = limits.clockMs[limits.engineSide] * 0.5;
  const double latest = searchStart + (half > MIN_BUDGET_MS ? half : MIN_BUDGET_MS);
  if (softDeadline > latest) softDeadline = latest;
  if (hardDeadline > latest) hardDeadline = latest;
}

// Whether a deadline ends the search now; a moving score may get an extension instead.
bool DeadlineStops(double now) {
  if (nodeCount <= 1000 || limits.ponder) return false;
  const bool due = timeMode == FIXED_MODE ? now >= softDeadline || now >= hardDeadline : now >= hardDeadline;
  if (!due) return false;
  const int margin = ScoreMargin();
  const int fall = previousScore - currentScore;
  if (extensionState > 1 || timeMode == FIXED_MODE || (-margin < fall && fall < margin) || extensionState == 1)
    return true;
  ExtendTime();
  return false;
}

bool PeriodicCheck() {
  const double now = TickCountMs();
  PollInput();
  if (!searching) {
    extensionState = 1;
    return true;
  }
  if (DeadlineStops(now)) {
    searching = 0;
    return true;
  }
  nextCheck = nodeCount + CHECK_INTERVAL;
  // About one check in four also measures the load (a worker) or reports progress (the master).
  const bool fourthCheck = (nextCheck & 3) == 3;
  if (!context.isMaster)
    PublishWorkerStatistics(nodeCount, transTables.freshEntries, fourthCheck, int(now - searchStart));
  else if (fourthCheck)
    ReportProgress(now);
  // Stop once going on to the next check would overrun the node limit by more than 10000.
  if (limits.nodeLimit != 0 && limits.nodeLimit + 10000 < nextCheck) {
    searching = 0;
    return true;
  }
  return false;
}

bool ClockLook() {
  nextClockLook = nodeCount + CLOCK_LOOK_INTERVAL;
  if (!DeadlineStops(TickCountMs())) return false;
  searching = 0;
  return true;
}

// The part of the increment a budget counts on: whole seconds at the default reserve.
double CountedIncrementMs(int incrementMsGiven) {
  return FineClock() ? incrementMsGiven : double(incrementMsGiven / 1000 * 1000);
}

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

}  // namespace

// The Clock Reserve stays on the clock: half of it with moves to go, all of it without.
void SetMovesToGoMode(int movesToGo, double clockMs) {
  movesToControl[0] = movesToControl[1] = movesToGo;
  timeMode = MOVES_TO_GO_MODE;
  maxDepth = MAX_DEPTH_LIMIT;
  limits.timeLeftMs[0] = limits.timeLeftMs[1] = ClockLessReserve(clockMs, options.clockReserveMs / 2);
}

void SetClockMode(double clockMs, int incrementMsGiven) {
  movesToControl[0] = movesToControl[1] = NO_CONTROL;
  timeMode = CLOCK_MODE;
  maxDepth = MAX_DEPTH_LIMIT;
  incrementMs = CountedIncrementMs(incrementMsGiven);
  limits.timeLeftMs[0] = limits.timeLeftMs[1] = ClockLessReserve(clockMs, options.clockReserveMs);
}

void SetInfinite() {
  limits.timeLeftMs[limits.engineSide] = UNLIMITED_MS;
  timeMode = FIXED_MODE;
  maxDepth = MAX_DEPTH_LIMIT;
}

void SetMoveTime(int milliseconds) {
  limits.timeLeftMs[limits.engineSide] = milliseconds;
  timeMode = FIXED_MODE;
  maxDepth = MAX_DEPTH_LIMIT;
}

void SetDepth(int depth) {
  limits.timeLeftMs[limits.engineSide] = UNLIMITED_MS;
  timeMode = FIXED_MODE;
  maxDepth = depth < MAX_DEPTH_LIMIT ? depth : MAX_DEPTH_LIMIT;
}

void PollInput() {
  if (searchInputHandler) searchInputHandler();
}

bool InfiniteOrMoveTime() { return timeMode == FIXED_MODE && maxDepth == MAX_DEPTH_LIMIT; }

void StartTiming(double startMs) {
  searchStart = startMs;
  const double clock = limits.timeLeftMs[limits.engineSide];
  double budget = clock;
  if (timeMode == CLOCK_MODE) budget = clock / 35 + incrementMs * 0.75;
  if (timeMode == MOVES_TO_GO_MODE) budget = clock / (movesToControl[limits.engineSide] + 1);
  if (OnClock() && CountLegalMoves(pos.rootSide, pos.rootEpSquare) == 1) budget /= 9;
  // Below the default reserve the minimum never takes more than a 35th of the real clock either.
  const double shareOfClock = limits.clockMs[limits.engineSide] / 35;
  const double least = FineClock() && OnClock() && shareOfClock < MIN_BUDGET_MS ? shareOfClock : MIN_BUDGET_MS;
  if (budget < least) budget = least;

  baseBudget = budget;
  double hard = 2 * budget;
  if (OnClock()) {
    if (hard > clock * 0.5) hard = clock * 0.5;
    if (hard < budget) hard = budget;
  }
  softDeadline = searchStart + budget;
  hardDeadline = searchStart + hard;
  KeepDeadlinesInsideTheClock();
  nextCheck = 1000;
  nextClockLook = FineClock() ? nextCheck : NO_CLOCK_LOOK;
  extensionState = 0;
}

bool NextIterationAllowed() {
  if (timeMode == FIXED_MODE || !stopChecksOn) return true;
  const double now = TickCountMs();
  if (2 * (now - searchStart) <= softDeadline - searchStart) return true;
  if (extensionState > 1 || currentScore > previousScore) return false;
  if (previousScore - currentScore < ScoreMargin()) return false;
  ExtendTime();
  return true;
}

bool ShouldStop() {
  if (!searching) return true;
  if (nodeCount > nextCheck) return PeriodicCheck();
  if (nodeCount > nextClockLook) return ClockLook();
  return false;
}

void ExtendTime() {
  const double elapsed = TickCountMs() - searchStart;
  extensionState += 1;
  const int margin = ScoreMargin();
  double extra = extensionState == 1 && previousScore - currentScore > 2 * margin ? baseBudget : 0;
  const int drop = progress.rootScore - currentScore;
  if (drop < 3 * margin) {
    extra += baseBudget;
  } else {
    extra += (drop < 4 * margin ? 2 : drop < 10 * margin ? 3 : 7) * baseBudget;
    extensionState = 2;
  }
  // Below the default reserve the room is what lies beyond the hard deadline, so that no
  // extension reaches into the reserve.
  const double left = limits.timeLeftMs[limits.engineSide] - (FineClock() ? hardDeadline - searchStart : elapsed);
  if (timeMode == MOVES_TO_GO_MODE) {
    const double reserve = baseBudget / 2 > 25 ? baseBudget / 2 : 25;
    while (extra >= left - movesToControl[limits.engineSide] * reserve && extra >= 5) extra /= 2;
  } else {
    while (extra >= left && extra >= 5) extra /= 2;
  }
  if (FineClock() && extra >= left) extra = 0;
  softDeadline += extra;
  hardDeadline += extra;
  KeepDeadlinesInsideTheClock();
}
