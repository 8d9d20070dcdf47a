// Time management: the time mode of a "go" and the limits the search keeps to.
#pragma once
#include <cstdint>

enum TimeMode : int { CLOCK_MODE = 2, FIXED_MODE = 3, MOVES_TO_GO_MODE = 4 };

constexpr int MAX_DEPTH_LIMIT = 99;
constexpr int NO_CONTROL = 9999;  // movesToControl without a time control ahead
constexpr double UNLIMITED_MS = 10000000000000.0;

extern int timeMode;
extern double incrementMs;  // the increment a budget counts on: whole seconds at the default reserve
extern int movesToControl[2];
extern int maxDepth;
extern int searching;
extern int extensionState;  // 0 none yet, 1 one granted (also set by "stop"), 2 no more
extern double searchStart;
extern double softDeadline;
extern double hardDeadline;
extern double baseBudget;
extern int64_t nextCheck;  // node count after which the periodic check runs
extern int stopChecksOn;   // set by the first root report; until then the clock lets every iteration start

// Handles at most one line of input that waits while the engine searches: the front end's
// command loop registers it at start-up. Tools that search without a GUI leave it empty.
extern void (*searchInputHandler)();
void PollInput();

// The clock controls; exactly one of the first two runs at each "go", then the overrides.
void SetMovesToGoMode(int movesToGo, double clockMs);
void SetClockMode(double clockMs, int incrementMsGiven);
void SetInfinite();
void SetMoveTime(int milliseconds);
void SetDepth(int depth);

// "go infinite" or "go movetime": a fixed time mode without a depth limit.
bool InfiniteOrMoveTime();

// The budget and both deadlines of a search that started at `startMs` (the tick count when the
// "go" began: a book lookup before the search spends the same clock).
void StartTiming(double startMs);
// Between iterations (master, not pondering): whether another iteration is worth starting.
bool NextIterationAllowed();
// Whether the search must stop; runs the periodic check when its node count is due.
bool ShouldStop();
void ExtendTime();
