// The master's nodes of the first plies shared with the workers: the master publishes each root
// pass (its depth, bound and the order of its root moves) and each node of the next plies it
// searches (the deepest of them only along its first line), with the move it is on; a worker
// takes moves the master has not reached yet and searches them as the master will, so that the
// master finds their bounds in the shared table when it gets there.
#pragma once
#include <cstdint>

#include "board/types.h"
#include "workers/statistics.h"

constexpr int SPLIT_PLIES = 6;
// From this ply on only the nodes of the master's first line are shared: below it the other
// nodes are too many and too small.
constexpr int FIRST_LINE_PLY = 5;
constexpr int SPLIT_ORDER_MAX = 256;

// One for each of the plies, in the statistics mapping after the chain state. `number` is raised
// twice at every publication and is odd while the master writes.
struct SplitPoint {
  int32_t number;
  int32_t searchId;  // the master's search counter: a worker follows only its own search
  int32_t ply;
  int32_t parentNumbers[SPLIT_PLIES];  // the numbers of the nodes of the plies above it, from ply 1
  uint32_t path[SPLIT_PLIES];          // the moves from the root to it
  int32_t depth;
  int32_t beta;
  int32_t rootScore;  // the score the search works around
  int32_t entries;    // of the node's move list, sentinel included (the late-move rule counts them)
  int32_t moveCount;
  int32_t current;  // the index of the move the master is on, -1 before the first
  int32_t best;     // the master's best score at the node so far
  // At the root: the score of the master's pass, from which its next iteration starts when this
  // pass is the iteration's last; the claims (AheadKey) of the search one iteration ahead that a
  // worker is in, 0 for none, and of the last one a worker finished.
  int32_t passScore;
  int64_t aheadRunning;
  int64_t aheadDone;
  uint32_t moves[SPLIT_ORDER_MAX];
  int32_t claims[SPLIT_ORDER_MAX];    // the number under which a worker took the move
  int32_t finished[SPLIT_ORDER_MAX];  // the number under which a worker searched it to its end
};

// The mapped records, SPLIT_PLIES of them, in the search's share of the statistics mapping;
// nullptr while no tables are mapped.
inline SplitPoint* SplitPoints() { return static_cast<SplitPoint*>(sharedStatistics.searchShare); }

// A worker's hold on the master's nodes.
struct SplitFollow {
  SplitPoint point;  // the node whose move it searches, as it read it
  bool active;       // while it follows the master
  bool left;         // the master has left that node, or the worker gives way: every node stops
  bool ahead;        // it searches the master's first root move of the master's next iteration
  int64_t aheadKey;  // and holds that claim
};
extern SplitFollow splitFollow;

// Master, at a node of the first SPLIT_PLIES plies before its moves: publishes it with the moves
// in the order it will take them, leaving out those `skips` names (nullptr: none).
void PublishSplit(int ply, const MoveEntry* list, int entries, int depth, int beta, bool (*skips)(Move, int));
// Master, as it starts on a move of such a node: returns its place in the published order from 1
// (`tried` when the order leaves it out), which the workers count for the late-move rule.
int NoteSplitMove(int ply, Move move, int best, int tried);
// Master: whether a worker is searching this move of its node of that ply and has not finished.
bool SplitMoveInProgress(int ply, Move move);

// Worker: searches the master's nodes until its own search ends.
void FollowMaster();
// Worker: notes whether the master has left the node this worker searches a move of, or, while
// it searches a root move, whether a node of the next plies has moves to take (the master needs
// those sooner), or, while it searches ahead, whether the master has gone past that search; the
// search then stops where it is and the worker takes up the new work. False when it follows none.
bool MasterLeft();
