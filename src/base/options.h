// The engine options set over UCI, and the process's role.
#pragma once
#include "platform/sharedmemory.h"

constexpr int NALIMOV_PATH_MAX = 499;

// Milliseconds held back from the clock without moves to go (half of it with moves to go). At
// the default the clock counts in whole seconds; below it, in milliseconds.
constexpr int DEFAULT_CLOCK_RESERVE_MS = 10000;

struct EngineOptions {
  bool ownBook = true;
  bool useNalimov = true;
  bool nullMove = true;
  bool materialOnly = false;
  int multiPv = 1;
  int nalimovCacheMb = 0;  // 0: never set
  char nalimovPath[NALIMOV_PATH_MAX + 1] = "";
  bool debugMode = false;
  int clockReserveMs = DEFAULT_CLOCK_RESERVE_MS;
};

extern EngineOptions options;

// Largest number of men among the tablebases found; 0 when none are used.
extern int tablebasePieces;

// Number of engine processes of an instance, master included: the Threads option, which starts
// at the count the program was built with.
extern int processCount;
extern const int defaultProcessCount;
constexpr int MAX_PROCESS_COUNT = 32;

struct ProcessContext {
  bool isMaster = true;
  int processIndex = 0;
  char instanceName[INSTANCE_NAME_MAX + 1] = "";
  int upstreamPipe = -1;    // worker: the read end of its own pipe
  int downstreamPipe = -1;  // the write end of the pipe to the next worker of the chain
  int downstreamIndex = 0;  // that worker's index
  bool readsUpstream = false;
  bool forwardsDownstream = false;
};

extern ProcessContext context;
