#include "search/driver.h"

#include <cstring>

#include "base/options.h"
#include "board/movegen.h"
#include "board/movestack.h"
#include "board/movetext.h"
#include "board/position.h"
#include "book/book.h"
#include "eval/evalcache.h"
#include "eval/evaluate.h"
#include "eval/prepare.h"
#include "platform/platform.h"
#include "search/classic/iterations.h"
#include "search/clockplan.h"
#include "search/inputpoll.h"
#include "search/limits.h"
#include "search/modern/helpers.h"
#include "search/modern/iterations.h"
#include "search/modern/tunables.h"
#include "search/multipv.h"
#include "search/report.h"
#include "search/rootmoves.h"
#include "search/searchstate.h"
#include "search/transtable.h"
#include "tablebase/syzygy.h"
#include "tablebase/tablebase.h"

namespace {

constexpr int POLL_INTERVAL_MS = 50;  // while an answer waits

void ResetSearch(double startMs) {
  search.nodeCount = 0;
  run.searching = 1;
  run.searchStart = startMs;
  run.stopChecksOn = 0;
  ResetTablebaseProbes();
}

// What both searches start from; each sets the root's score itself.
void PrepareRoot(int rootEp) {
  PrepareEvaluation();
  ComputePieceSquareSums();
  progress.iterationDepth = 0;
  search.moveListStart[1] = 0;
  searchBoard.epSquare[0] = rootEp;
  StartReports();
  ClearHistory();
  search.selDepth = 0;
  ForgetShownLines();
}

}  // namespace

void WaitForRelease() {
  while (run.searching && (limits.ponder || limits.infinite)) {
    SleepMs(POLL_INTERVAL_MS);
    PollInput();
  }
}

void HoldAnswer() {
  run.searching = 1;  // until "stop"
  WaitForRelease();
}

void ForgetPreviousScore() { root.previousScore = 0; }

void StartNewGame() {
  if (options.search != MODERN_SEARCH) return;
  ForgetPreviousScore();
  ForgetModernGame();
  // The tables are shared: the master clears them, every process its own tree.
  if (context.isMaster) {
    ClearEvalCaches();
    ClearTransTables();
  }
}

bool DriveSearch(int rootEp) {
  const double startMs = TickCountMs();
  // Before the fallback move, which must keep the tables' result too.
  RankSyzygyRoot(pos.rootSide, rootEp, SearchMovesAllow);
  const int rootMoves = SetFallbackMove(pos.rootSide, rootEp);
  // Counted before the book may answer: a worker's book can know a position the master's does not.
  transTables.searchId++;
  if (bookState.bookActive) {
    if (const Move move = BookMove(InfiniteOrMoveTime())) {
      root.bestMove = move;
      std::strcpy(root.bestMoveText, MoveToText(move, pos.rootSide));
      HoldAnswer();
      if (options.search == MODERN_SEARCH && context.isMaster) StopHelpers();
      return false;
    }
  }
  ResetSearch(startMs);
  PrepareRoot(rootEp);
  if (options.search == MODERN_SEARCH)
    ModernIterations(startMs, rootEp);
  else
    ClassicIterations(startMs, rootEp, rootMoves);
  ReportSearchEnd();
  WaitForRelease();
  if (options.search == MODERN_SEARCH && context.isMaster) StopHelpers();
  return true;
}

int SetSearchTunables(const char* text) { return SetTunables(text); }

void ListSearchTunables(void (*show)(const char* name, int value, int min, int max)) { ListTunables(show); }
