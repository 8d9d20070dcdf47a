// The limits of one search: the "go" command fills them and hands them over once, the clock plans
// from them and the search reads them while it runs.
#pragma once
#include <cstdint>

constexpr int SEARCH_MOVES_MAX = 999;
constexpr int NO_MOVES_TO_GO = -1;  // movesToGo of a "go" that names none

struct SearchLimits {
  bool ponder;
  char searchMoves[SEARCH_MOVES_MAX + 1];
  int engineSide;
  double clockMs[2];   // kept from one "go" to the next: the "wtime"/"btime" the GUI gave
  bool clockGiven[2];  // this "go" named the side's time; else the clock goes on from the last one
  int incrementMs[2];  // kept
  int movesToGo;
  // The overrides of the clock, each of which outranks the ones before it.
  int depthLimit;  // 0: none
  bool moveTimeGiven;
  int moveTimeMs;
  bool infinite;  // "go infinite": the answer waits for "stop"
  int mateDepth;  // plies; 0: none
  bool nodesGiven;
  int64_t nodeLimit;  // 0: none
};

// Of the search under way; "ponderhit" ends its pondering.
extern SearchLimits limits;
