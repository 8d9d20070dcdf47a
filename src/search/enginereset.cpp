#include "search/enginereset.h"

#include "base/options.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "book/book.h"
#include "eval/evalcache.h"
#include "eval/evaluate.h"
#include "search/limits.h"
#include "search/searchstate.h"
#include "search/startup.h"
#include "search/clockplan.h"
#include "search/transtable.h"

// The position stays with its side to move and en passant square: a Hash change between
// "position" and "go" must not make the engine answer for the start position, or for the wrong
// side. (A board that was never set up has no king in its piece lists.)
void PrepareEngineState() {
  // Every process of the instance counts its searches from here, so that all of them take the
  // entries written in the current search as current and keep the deeper first slot.
  transTables.searchId = 0;
  static Position setUp;
  const bool keepPosition = pos.slotCount[WHITE] > 0;
  if (keepPosition) setUp = pos;
  ClearEvalCaches();
  ClearTransTables();
  ClearHistory();
  InitTables();
  RebuildDerivedState();
  if (keepPosition) {
    pos = setUp;
    pos.stage = pos.kingActivityStage = -1;
  }
  pos.lastIrreversiblePly = pos.gamePly;
  progress.rootScore = 0;
  root.previousScore = 0;
  clockPlan.maxDepth = MAX_DEPTH_LIMIT;
  limits.nodeLimit = 0;
  // A worker joins a game that is already under way: its book starts as at a new game.
  ResetBook(!context.isMaster && options.ownBook);
}
