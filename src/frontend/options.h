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

// Number of engine processes of an instance, master included.
constexpr int processCount = 1;

constexpr int INSTANCE_NAME_MAX = 11;

struct ProcessContext {
  bool isMaster = true;
  int processIndex = 0;
  char instanceName[INSTANCE_NAME_MAX + 1] = "";
  bool readsUpstream = false;
  bool forwardsDownstream = false;
};

extern ProcessContext context;
