// The engine options set over UCI, and the process's role.
#pragma once
#include "base/pattern.h"
#include "platform/sharedmemory.h"

// The longest text a string option holds (a path): whatever the rest of an input line can carry.
constexpr int OPTION_TEXT_MAX = LINE_BUFFER_MAX;
using OptionText = char[OPTION_TEXT_MAX + 1];

constexpr int SYZYGY_PROBE_DEPTH_MAX = 100;
constexpr int SYZYGY_MEN_MAX = 7;

// Milliseconds held back from the clock without moves to go (half of it with moves to go). At
// the default the clock counts in whole seconds; below it, in milliseconds.
constexpr int DEFAULT_CLOCK_RESERVE_MS = 10000;

// The two searches: the engine as designed, and one of today's pruning, reductions and clock.
enum SearchKind : int { CLASSIC_SEARCH, MODERN_SEARCH };
constexpr int DEFAULT_MOVE_OVERHEAD_MS = 30;
constexpr int MAX_MOVE_OVERHEAD_MS = 5000;
constexpr int DEFAULT_LEVEL_ELO = 1500;

struct EngineOptions {
  bool ownBook = true;
  bool useNalimov = true;
  bool nullMove = true;
  bool materialOnly = false;
  int multiPv = 1;
  int nalimovCacheMb = 0;  // 0: never set
  OptionText nalimovPath = "";
  bool debugMode = false;
  int clockReserveMs = DEFAULT_CLOCK_RESERVE_MS;
  int search = CLASSIC_SEARCH;                    // a SearchKind: the index of the Search combo's value
  int moveOverheadMs = DEFAULT_MOVE_OVERHEAD_MS;  // what a move costs on its way to the GUI (Modern's clock)
  bool chess960 = false;                          // castling written and read as the king taking its own rook
  // UCI_LimitStrength and UCI_Elo: play at the level of that rating.
  bool limitStrength = false;
  int levelElo = DEFAULT_LEVEL_ELO;
  bool showWdl = false;  // UCI_ShowWDL: every score line also gives win, draw and loss per mille
  // What the tablebase options found: the largest number of men among the tables; 0 when none
  // are used.
  int tablebasePieces = 0;
  // Syzygy tables: folders joined by the platform's path separator; the search probes at this
  // remaining depth or more, tables of at most this many men; a win the fifty-move rule spoils
  // counts as a draw.
  OptionText syzygyPath = "";
  int syzygyProbeDepth = 1;
  int syzygyProbeLimit = SYZYGY_MEN_MAX;
  bool syzygy50MoveRule = true;
  // What SyzygyPath found: the largest number of men among the Syzygy tables in use; 0 when none
  // are.
  int syzygyMen = 0;
  // The network file of Modern's evaluation; "<internal>" is the one built into the program.
  OptionText evalFile = "<internal>";
};

extern EngineOptions options;

// The count of engine processes the program was built with: the Threads default.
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
  // Engine processes of the instance, master included: the Threads option.
  int processCount = defaultProcessCount;
};

extern ProcessContext context;
