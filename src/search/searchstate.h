// The state that both searches, their clocks and the reports share, so that they read it without
// reaching up to the driver: the counters and per-ply arrays of the search under way, whether it
// runs, and the root's state (its best move, its lines, its scores). The rest of the per-ply state
// is the board's move stack and each search's own; the search's progress as the evaluation reads
// it is in eval/evalstate.h.
#pragma once
#include <cstdint>

#include "base/constants.h"
#include "board/types.h"

constexpr int MOVE_TEXT_MAX = 5;
constexpr int MULTI_PV_MAX = 64;
// UCI's null move: the best move when there is none.
constexpr char NULL_MOVE_TEXT[] = "0000";

struct SearchCounters {
  int64_t nodeCount;
  int selDepth;          // highest ply entered in this search
  int qsStartPly;        // ply at which the current quiescence search began
  int64_t qsStartNodes;  // the node count when it began
  int qsCutShort;        // a quiescence search of this search ran past its limit: the rest stand pat
  int staticEval[MAX_PLY + 1];
  int checkExtended[MAX_PLY + 1];
  int moveListStart[MAX_PLY + 2];
};
extern SearchCounters search;

// Whether a search runs, since when, and whether it has a move of its own to give yet.
struct SearchRun {
  int searching;       // 1 while the search may go on; a stop of any kind clears it
  double searchStart;  // tick count when the "go" arrived
  int stopChecksOn;    // set by the first root report; until then nothing stops the search
};
extern SearchRun run;

// "stop": the search ends at its next look at the flag.
inline void StopSearch() { run.searching = 0; }

// From this iteration on a root in the tablebases ends the search.
constexpr int TABLEBASE_ROOT_DEPTH = 6;
// Moves a node can put off until its other moves are searched, while another process is in them.
constexpr int MAX_DEFERRED = 32;

struct RootState {
  Move bestMove;
  char bestMoveText[MOVE_TEXT_MAX + 1];
  char ponderMoveText[MOVE_TEXT_MAX + 1];
  // First moves of the lines already shown in this iteration, each after a blank.
  char excludedMoves[MULTI_PV_MAX * (MOVE_TEXT_MAX + 1) + 1];
  int lineIndex;
  int currentScore;
  int previousScore;  // final score of the previous search; 0 at a new game
  int allCurrMoves;   // announce every root move, not only the first
};
extern RootState root;
