// Time management: the clock's plan of a "go" and the deadlines the search keeps to.
#pragma once
#include <cstdint>

#include "search/limits.h"

enum TimeMode : int { CLOCK_MODE = 2, FIXED_MODE = 3, MOVES_TO_GO_MODE = 4 };

constexpr int MAX_DEPTH_LIMIT = 99;
constexpr int NO_CONTROL = 9999;  // movesToControl without a time control ahead
constexpr double UNLIMITED_MS = 10000000000000.0;

struct Timing {
  int timeMode = FIXED_MODE;
  double incrementMs;  // the increment a budget counts on: whole seconds at the default reserve
  int movesToControl[2] = {NO_CONTROL, NO_CONTROL};
  int maxDepth = MAX_DEPTH_LIMIT;
  double timeLeftMs[2];  // kept from one "go" to the next: the clock less the reserve
  int searching;
  int extensionState;  // 0 none yet, 1 one granted (also set by "stop"), 2 no more
  double searchStart;
  double softDeadline;
  double hardDeadline;
  double baseBudget;
  int64_t nextCheck;      // node count after which the periodic check runs
  int64_t nextClockLook;  // node count after which the clock, and at times the input, are looked at
  double lastInputLook;   // tick count of the last look at the input
  int stopChecksOn;       // set by the first root report; until then the clock lets every iteration start
};
extern Timing timing;

// The time mode, the depth limit and the time left of a "go", from its limits: the clock or the
// moves to go, then the overrides in their order (depth, movetime, infinite, mate, nodes).
void PlanClock(const SearchLimits& given);

// "go infinite" or "go movetime": a fixed time mode without a depth limit.
bool InfiniteOrMoveTime();

// The budget and both deadlines of a search that started at `startMs` (the tick count when the
// "go" began: a book lookup before the search spends the same clock).
void StartTiming(double startMs);
// A node limit is kept to the node: no periodic check comes later than the one at the limit.
void KeepNextCheckInsideTheNodeLimit();
// Between iterations (master, not pondering): whether another iteration is worth starting.
bool NextIterationAllowed();
// Whether a deadline ends the search now; a moving score may get an extension instead.
bool DeadlineStops(double now);
void ExtendTime();
// "stop": the search ends at its next check, and no extension follows.
void StopSearch();
