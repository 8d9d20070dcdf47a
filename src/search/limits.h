// The limits of one search, filled by the "go" command and read by the search and the clock.
#pragma once
#include <cstdint>

constexpr int SEARCH_MOVES_MAX = 999;

struct SearchLimits {
  bool ponder;
  char searchMoves[SEARCH_MOVES_MAX + 1];
  int engineSide;
  double timeLeftMs[2];  // kept from one "go" to the next
  double clockMs[2];     // kept: the "wtime"/"btime" the GUI gave, before the reserve is held back
  int incrementMs[2];    // kept
  int movesToGo;
  int depthLimit;
  int moveTimeMs;
  bool infinite;      // "go infinite": the answer waits for "stop"
  int64_t nodeLimit;  // 0: none
  int mateMoves;      // "go mate": the mate sought, in moves; 0 for none
};

extern SearchLimits limits;
