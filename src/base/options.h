// The engine options set over UCI, and the process's role.
#pragma once

constexpr int NALIMOV_PATH_MAX = 499;

struct EngineOptions {
  bool ownBook = true;
  bool useNalimov = true;
  bool nullMove = true;
  bool materialOnly = false;
  int multiPv = 1;
  int nalimovCacheMb = 0;  // 0: never set
  char nalimovPath[NALIMOV_PATH_MAX + 1] = "";
  bool debugMode = false;
};

extern EngineOptions options;

// Largest number of men among the tablebases found; 0 when none are used.
extern int tablebasePieces;

// Number of engine processes of an instance, master included; fixed when the program is built.
extern const int processCount;
constexpr int MAX_PROCESS_COUNT = 32;

constexpr int INSTANCE_NAME_MAX = 11;

struct ProcessContext {
  bool isMaster = true;
  int processIndex = 0;
  char instanceName[INSTANCE_NAME_MAX + 1] = "";
  int upstreamPipe = -1;    // worker: the read end of its own pipe
  int downstreamPipe = -1;  // the write end of the pipe to the worker this process started
  bool readsUpstream = false;
  bool forwardsDownstream = false;
};

extern ProcessContext context;
