// The master's root passes shared with the workers: the master publishes every null-window pass
// of its root (depth, bound, the order of its root moves) and the root move it is on; a worker
// follows the pass and searches the root moves the master has not reached yet, so that the
// master finds their bounds in the shared table when it gets there.
#pragma once
#include <cstdint>

#include "board/types.h"

constexpr int ROOT_ORDER_MAX = 256;

// In the statistics mapping, after the chain state. `number` is odd while the master writes.
struct RootPass {
  int32_t number;
  int32_t searchId;   // the master's search counter: a worker follows only its own search
  int32_t depth;
  int32_t beta;
  int32_t rootScore;  // the score the search works around
  int32_t entries;    // of the root's move list, sentinel included (the late-move rule counts them)
  int32_t moveCount;
  int32_t current;    // the index of the root move the master is on
  int32_t best;       // the master's best score of the pass so far
  uint32_t moves[ROOT_ORDER_MAX];
  int32_t claims[ROOT_ORDER_MAX];  // the pass number in which a worker took the move
  int32_t finished[ROOT_ORDER_MAX];  // the pass number in which a worker searched the move to its end
};

// The mapped record; nullptr while no tables are mapped.
extern RootPass* rootPass;

// A worker's hold on the master's passes.
struct RootFollow {
  RootPass pass;  // the pass it searches, as it read it
  bool active;    // while it follows the master's passes
  bool left;      // the master has left that pass: every node stops
};
extern RootFollow rootFollow;

// Master, at the root of a pass: publishes it with the root's moves in the order it will take
// them, leaving out those it may not search.
void PublishRootPass(const MoveEntry* list, int entries, int depth, int beta, bool (*skips)(Move, int));
// Master, as it starts on a root move: returns its place in the order of the pass, from 1
// (`tried` when the pass leaves it out).
int NoteRootMove(Move move, int best, int tried);
// Master: whether a worker is searching the root move in this pass and has not finished it.
bool RootMoveInProgress(Move move);

// Worker: searches the master's passes until its own search ends.
void FollowRootPasses();
// Worker: notes whether the master has left the pass this worker follows; the search then stops
// where it is and the worker takes up the new pass. False when it follows none.
bool RootPassLeft();
