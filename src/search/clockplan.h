// The clock's plan of a "go", which both searches read: its time mode, depth limit and the time
// left for each side. Each search's own clock keeps its deadlines from it.
#pragma once

#include "search/limits.h"

enum TimeMode : int { CLOCK_MODE = 2, FIXED_MODE = 3, MOVES_TO_GO_MODE = 4 };

constexpr int MAX_DEPTH_LIMIT = 99;
constexpr int NO_CONTROL = 9999;  // movesToControl without a time control ahead
constexpr double UNLIMITED_MS = 10000000000000.0;

struct ClockPlan {
  int timeMode = FIXED_MODE;
  double incrementMs;  // the increment a budget counts on: whole seconds at the default reserve
  int movesToControl[2] = {NO_CONTROL, NO_CONTROL};
  int maxDepth = MAX_DEPTH_LIMIT;
  // Kept from one "go" to the next: the clock less the reserve, or a fixed time ("movetime"), or
  // UNLIMITED_MS ("depth", "nodes", "infinite", "mate").
  double timeLeftMs[2];
};
extern ClockPlan clockPlan;

// The time mode, the depth limit and the time left of a "go", from its limits: the clock or the
// moves to go, then the overrides in their order (depth, movetime, infinite, mate, nodes).
void PlanClock(const SearchLimits& given);

// "go infinite" or "go movetime": a fixed time mode without a depth limit.
bool InfiniteOrMoveTime();
// On the clock, with or without moves to go.
bool OnClock();
// Below the default Clock Reserve the clock counts in milliseconds; at the default in whole seconds.
bool FineClock();
