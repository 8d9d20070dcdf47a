// The Classic clock: the budget and the deadlines of a search, planned from the clock's plan of
// its "go", and the extensions a moving score earns.
#pragma once
#include <cstdint>

struct Timing {
  int extensionState;  // 0 none yet, 1 one granted (also set by a stop), 2 no more
  double softDeadline;
  double hardDeadline;
  double baseBudget;
  int64_t nextCheck;      // node count after which the periodic check runs
  int64_t nextClockLook;  // node count after which the clock, and at times the input, are looked at
  double lastInputLook;   // tick count of the last look at the input
};
extern Timing timing;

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
