#include "search/timeman.h"

#include "frontend/go_command.h"

int timeMode = FIXED_MODE;
int increment;
int movesToControl[2] = {NO_CONTROL, NO_CONTROL};
int maxDepth = MAX_DEPTH_LIMIT;
int searching;
int extensionState;

// A safety reserve stays on the clock: five seconds with moves to go, ten without.
void SetMovesToGoMode(int movesToGo, int seconds) {
  movesToControl[0] = movesToControl[1] = movesToGo;
  timeMode = MOVES_TO_GO_MODE;
  maxDepth = MAX_DEPTH_LIMIT;
  limits.timeLeftMs[0] = limits.timeLeftMs[1] = double((seconds > 5 ? seconds : 5) - 5) * 1000;
}

void SetClockMode(int seconds, int incrementSeconds) {
  movesToControl[0] = movesToControl[1] = NO_CONTROL;
  timeMode = CLOCK_MODE;
  maxDepth = MAX_DEPTH_LIMIT;
  increment = incrementSeconds;
  limits.timeLeftMs[0] = limits.timeLeftMs[1] = double((seconds > 10 ? seconds : 10) - 10) * 1000;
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
