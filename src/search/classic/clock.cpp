#include "search/classic/clock.h"

#include <cstdint>
#include <cstdlib>

#include "base/options.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/clockplan.h"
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

// How far the score may move before the clock gives it more time.
int ScoreMargin() { return (std::abs(root.currentScore) >> MARGIN_SHIFT) + MARGIN_BASE; }

// On the clock no deadline passes half of the time the GUI really gave (the reserve may have left
// nothing, while the increment still makes a budget).
void KeepDeadlinesInsideTheClock() {
  if (!OnClock()) return;
  const double latest = run.searchStart + limits.clockMs[limits.engineSide] * LATEST_SHARE_OF_CLOCK;
  if (timing.softDeadline > latest) timing.softDeadline = latest;
  if (timing.hardDeadline > latest) timing.hardDeadline = latest;
}

// 25 ms, but on the clock never more than a 35th of the time the GUI really gave, at every Clock
// Reserve: the last milliseconds of a game are never overrun.
double MinimumBudget() {
  const double shareOfClock = limits.clockMs[limits.engineSide] / CLOCK_SHARE;
  return OnClock() && shareOfClock < MIN_BUDGET_MS ? shareOfClock : MIN_BUDGET_MS;
}

}  // namespace

void StartTiming(double startMs) {
  run.searchStart = startMs;
  const double clock = clockPlan.timeLeftMs[limits.engineSide];
  double budget = clock;
  if (clockPlan.timeMode == CLOCK_MODE) budget = clock / CLOCK_SHARE + clockPlan.incrementMs * INCREMENT_SHARE;
  if (clockPlan.timeMode == MOVES_TO_GO_MODE) budget = clock / (clockPlan.movesToControl[limits.engineSide] + 1);
  if (OnClock() && CountLegalMoves(pos.rootSide, pos.rootEpSquare) == 1) budget /= SINGLE_MOVE_SHARE;
  const double least = MinimumBudget();
  if (budget < least) budget = least;

  timing.baseBudget = budget;
  double hard = HARD_BUDGETS * budget;
  if (OnClock()) {
    if (hard > clock * LATEST_SHARE_OF_CLOCK) hard = clock * LATEST_SHARE_OF_CLOCK;
    if (hard < budget) hard = budget;
  }
  timing.softDeadline = run.searchStart + budget;
  timing.hardDeadline = run.searchStart + hard;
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
  if (clockPlan.timeMode == FIXED_MODE || !run.stopChecksOn) return true;
  const double now = TickCountMs();
  if (2 * (now - run.searchStart) <= timing.softDeadline - run.searchStart) return true;
  if (timing.extensionState > 1 || root.currentScore > root.previousScore) return false;
  if (root.previousScore - root.currentScore < ScoreMargin()) return false;
  ExtendTime();
  return true;
}

bool DeadlineStops(double now) {
  if (search.nodeCount <= FIRST_CHECK_NODES || limits.ponder) return false;
  const bool due = clockPlan.timeMode == FIXED_MODE ? now >= timing.softDeadline || now >= timing.hardDeadline
                                                    : now >= timing.hardDeadline;
  if (!due) return false;
  const int margin = ScoreMargin();
  const int fall = root.previousScore - root.currentScore;
  if (timing.extensionState > 1 || clockPlan.timeMode == FIXED_MODE || (-margin < fall && fall < margin) ||
      timing.extensionState == 1)
    return true;
  ExtendTime();
  return false;
}

void ExtendTime() {
  const double elapsed = TickCountMs() - run.searchStart;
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
  const double left = clockPlan.timeLeftMs[side] - (FineClock() ? timing.hardDeadline - run.searchStart : elapsed);
  if (clockPlan.timeMode == MOVES_TO_GO_MODE) {
    const double reserve = baseBudget / 2 > LEAST_MOVE_RESERVE_MS ? baseBudget / 2 : LEAST_MOVE_RESERVE_MS;
    while (extra >= left - clockPlan.movesToControl[side] * reserve && extra >= LEAST_EXTENSION_MS) extra /= 2;
  } else {
    while (extra >= left && extra >= LEAST_EXTENSION_MS) extra /= 2;
  }
  if (FineClock() && extra >= left) extra = 0;
  timing.softDeadline += extra;
  timing.hardDeadline += extra;
  KeepDeadlinesInsideTheClock();
}
