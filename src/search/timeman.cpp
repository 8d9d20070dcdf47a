#include "search/timeman.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "base/options.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/searchstate.h"

Timing timing;

namespace {

// The time plan's numbers.
constexpr double MIN_BUDGET_MS = 25;           // the least budget, but never more than a CLOCK_SHARE of the clock
constexpr int CLOCK_SHARE = 35;                // on the clock a budget is this share of what is left,
constexpr double INCREMENT_SHARE = 0.75;       // plus this much of the increment
constexpr int SINGLE_MOVE_SHARE = 9;           // a single legal move gets this share of the budget
constexpr double HARD_BUDGETS = 2;             // the hard deadline lies this many budgets after the start
constexpr double LATEST_SHARE_OF_CLOCK = 0.5;  // on the clock no deadline passes this share of it
constexpr int64_t FIRST_CHECK_NODES = 1000;    // no deadline stops a search of fewer nodes
constexpr int MARGIN_SHIFT = 4;                // the score margin: a 16th of the score
constexpr int MARGIN_BASE = 25;                // plus this
// An extension grants one budget, and a first one after the score fell from the previous search by
// more than BONUS_FALL_MARGINS margins one more. A drop against the last completed iteration of
// SMALL_DROP_MARGINS or more grants 2 budgets instead below MEDIUM_DROP_MARGINS, 3 below
// LARGE_DROP_MARGINS, 7 beyond it, and is the last extension.
constexpr int BONUS_FALL_MARGINS = 2;
constexpr int SMALL_DROP_MARGINS = 3;
constexpr int MEDIUM_DROP_MARGINS = 4;
constexpr int LARGE_DROP_MARGINS = 10;
constexpr int MEDIUM_DROP_BUDGETS = 2;
constexpr int LARGE_DROP_BUDGETS = 3;
constexpr int COLLAPSE_BUDGETS = 7;
constexpr double LEAST_EXTENSION_MS = 5;      // an extension that does not fit is halved until below this
constexpr double LEAST_MOVE_RESERVE_MS = 25;  // with moves to go half a budget a move stays, at least this

// Below the default reserve the clock counts in milliseconds and keeps clear of the reserve; at
// the default every rule counts whole seconds as it always has.
bool FineClock() { return options.clockReserveMs < DEFAULT_CLOCK_RESERVE_MS; }

// How far the score may move before the clock gives it more time.
int ScoreMargin() { return (std::abs(root.currentScore) >> MARGIN_SHIFT) + MARGIN_BASE; }

bool OnClock() { return timing.timeMode == CLOCK_MODE || timing.timeMode == MOVES_TO_GO_MODE; }

// On the clock no deadline passes half of the time the GUI really gave (the reserve may have left
// nothing, while the increment still makes a budget).
void KeepDeadlinesInsideTheClock() {
  if (!OnClock()) return;
  const double latest = timing.searchStart + limits.clockMs[limits.engineSide] * LATEST_SHARE_OF_CLOCK;
  if (timing.softDeadline > latest) timing.softDeadline = latest;
  if (timing.hardDeadline > latest) timing.hardDeadline = latest;
}

// 25 ms, but on the clock never more than a 35th of the time the GUI really gave, at every Clock
// Reserve: the last milliseconds of a game are never overrun.
double MinimumBudget() {
  const double shareOfClock = limits.clockMs[limits.engineSide] / CLOCK_SHARE;
  return OnClock() && shareOfClock < MIN_BUDGET_MS ? shareOfClock : MIN_BUDGET_MS;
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

// The Clock Reserve stays on the clock: half of it with moves to go, all of it without.
void PlanMovesToGo(int movesToGo, double clockMs) {
  timing.movesToControl[0] = timing.movesToControl[1] = movesToGo;
  timing.timeMode = MOVES_TO_GO_MODE;
  timing.maxDepth = MAX_DEPTH_LIMIT;
  timing.timeLeftMs[0] = timing.timeLeftMs[1] = ClockLessReserve(clockMs, options.clockReserveMs / 2);
}

void PlanClockMode(double clockMs, int incrementMsGiven) {
  timing.movesToControl[0] = timing.movesToControl[1] = NO_CONTROL;
  timing.timeMode = CLOCK_MODE;
  timing.maxDepth = MAX_DEPTH_LIMIT;
  timing.incrementMs = CountedIncrementMs(incrementMsGiven);
  timing.timeLeftMs[0] = timing.timeLeftMs[1] = ClockLessReserve(clockMs, options.clockReserveMs);
}

// The engine's time left and depth limit replace the clock's plan.
void FixTime(int side, double timeLeftMs, int depth) {
  timing.timeLeftMs[side] = timeLeftMs;
  timing.timeMode = FIXED_MODE;
  timing.maxDepth = depth < MAX_DEPTH_LIMIT ? depth : MAX_DEPTH_LIMIT;
}

}  // namespace

void PlanClock(const SearchLimits& given) {
  const int side = given.engineSide;
  const double clockMs = given.clockGiven[side] ? given.clockMs[side] : timing.timeLeftMs[side];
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

bool InfiniteOrMoveTime() { return timing.timeMode == FIXED_MODE && timing.maxDepth == MAX_DEPTH_LIMIT; }

void StartTiming(double startMs) {
  timing.searchStart = startMs;
  const double clock = timing.timeLeftMs[limits.engineSide];
  double budget = clock;
  if (timing.timeMode == CLOCK_MODE) budget = clock / CLOCK_SHARE + timing.incrementMs * INCREMENT_SHARE;
  if (timing.timeMode == MOVES_TO_GO_MODE) budget = clock / (timing.movesToControl[limits.engineSide] + 1);
  if (OnClock() && CountLegalMoves(pos.rootSide, pos.rootEpSquare) == 1) budget /= SINGLE_MOVE_SHARE;
  const double least = MinimumBudget();
  if (budget < least) budget = least;

  timing.baseBudget = budget;
  double hard = HARD_BUDGETS * budget;
  if (OnClock()) {
    if (hard > clock * LATEST_SHARE_OF_CLOCK) hard = clock * LATEST_SHARE_OF_CLOCK;
    if (hard < budget) hard = budget;
  }
  timing.softDeadline = timing.searchStart + budget;
  timing.hardDeadline = timing.searchStart + hard;
  KeepDeadlinesInsideTheClock();
  timing.nextCheck = FIRST_CHECK_NODES;
  KeepNextCheckInsideTheNodeLimit();
  timing.nextClockLook = timing.nextCheck;
  timing.lastInputLook = startMs;
  timing.extensionState = 0;
}

void KeepNextCheckInsideTheNodeLimit() {
  if (limits.nodeLimit != 0 && timing.nextCheck >= limits.nodeLimit) timing.nextCheck = limits.nodeLimit - 1;
}

bool NextIterationAllowed() {
  if (timing.timeMode == FIXED_MODE || !timing.stopChecksOn) return true;
  const double now = TickCountMs();
  if (2 * (now - timing.searchStart) <= timing.softDeadline - timing.searchStart) return true;
  if (timing.extensionState > 1 || root.currentScore > root.previousScore) return false;
  if (root.previousScore - root.currentScore < ScoreMargin()) return false;
  ExtendTime();
  return true;
}

bool DeadlineStops(double now) {
  if (search.nodeCount <= FIRST_CHECK_NODES || limits.ponder) return false;
  const bool due = timing.timeMode == FIXED_MODE ? now >= timing.softDeadline || now >= timing.hardDeadline
                                                 : now >= timing.hardDeadline;
  if (!due) return false;
  const int margin = ScoreMargin();
  const int fall = root.previousScore - root.currentScore;
  if (timing.extensionState > 1 || timing.timeMode == FIXED_MODE || (-margin < fall && fall < margin) ||
      timing.extensionState == 1)
    return true;
  ExtendTime();
  return false;
}

void ExtendTime() {
  const double elapsed = TickCountMs() - timing.searchStart;
  timing.extensionState += 1;
  const int margin = ScoreMargin();
  const double baseBudget = timing.baseBudget;
  double extra = timing.extensionState == 1 && root.previousScore - root.currentScore > BONUS_FALL_MARGINS * margin
                     ? baseBudget
                     : 0;
  const int drop = progress.rootScore - root.currentScore;
  if (drop < SMALL_DROP_MARGINS * margin) {
    extra += baseBudget;
  } else {
    extra += (drop < MEDIUM_DROP_MARGINS * margin  ? MEDIUM_DROP_BUDGETS
              : drop < LARGE_DROP_MARGINS * margin ? LARGE_DROP_BUDGETS
                                                   : COLLAPSE_BUDGETS) *
             baseBudget;
    timing.extensionState = 2;
  }
  // Below the default reserve the room is what lies beyond the hard deadline, so that no
  // extension reaches into the reserve.
  const int side = limits.engineSide;
  const double left = timing.timeLeftMs[side] - (FineClock() ? timing.hardDeadline - timing.searchStart : elapsed);
  if (timing.timeMode == MOVES_TO_GO_MODE) {
    const double reserve = baseBudget / 2 > LEAST_MOVE_RESERVE_MS ? baseBudget / 2 : LEAST_MOVE_RESERVE_MS;
    while (extra >= left - timing.movesToControl[side] * reserve && extra >= LEAST_EXTENSION_MS) extra /= 2;
  } else {
    while (extra >= left && extra >= LEAST_EXTENSION_MS) extra /= 2;
  }
  if (FineClock() && extra >= left) extra = 0;
  timing.softDeadline += extra;
  timing.hardDeadline += extra;
  KeepDeadlinesInsideTheClock();
}

void StopSearch() {
  timing.searching = 0;
  timing.extensionState = 1;
}
