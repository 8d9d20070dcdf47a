#include "search/driver.h"

#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/position.h"
#include "book/book.h"
#include "eval/evaluate.h"
#include "eval/prepare.h"
#include "platform/platform.h"
#include "search/limits.h"
#include "search/modern.h"
#include "search/multipv.h"
#include "search/ordering.h"
#include "search/report.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/splitpoints.h"
#include "search/stopcheck.h"
#include "search/strength.h"
#include "search/timeman.h"
#include "search/transtable.h"
#include "tablebase/syzygy.h"
#include "tablebase/tablebase.h"

namespace {

// From this iteration on a root in the tablebases ends the search.
constexpr int TABLEBASE_ROOT_DEPTH = 6;
constexpr int POLL_INTERVAL_MS = 50;  // while an answer waits

void ResetSearch(double startMs) {
  search.nodeCount = 0;
  timing.searching = 1;
  StartTiming(startMs);
  ResetTablebaseProbes();
}

void PrepareRoot(int rootEp) {
  PrepareEvaluation();
  ClearKillers();
  ComputePieceSquareSums();
  progress.iterationDepth = 0;
  search.moveListStart[1] = 0;
  searchBoard.epSquare[0] = rootEp;
  int inCheck;
  progress.rootScore = root.currentScore = Evaluate(pos.rootSide, 1, inCheck);
  timing.stopChecksOn = 0;
  StartReports();
  ClearHistory();
  search.selDepth = 0;
  ForgetShownLines();
}

void AddExcludedMove(const char* text) {
  char* list = root.excludedMoves;
  const size_t used = std::strlen(list);
  if (used + 1 + std::strlen(text) < sizeof root.excludedMoves) {
    list[used] = ' ';
    std::strcpy(list + used + 1, text);
  }
}

// The answer of a search that reports nothing: the first legal move that "searchmoves" lets the
// root search, else the first legal move, else the null move. Returns the number of root moves
// the search may play.
int SetFallbackMove(int side, int rootEp) {
  Move legal[MAX_LEGAL_MOVES];
  const int count = ListLegalMoves(side, rootEp, legal);
  Move firstAllowed = NO_MOVE;
  int allowed = 0;
  for (int i = 0; i < count; i++)
    if (SearchMovesAllow(legal[i], side) && allowed++ == 0) firstAllowed = legal[i];
  root.bestMove = firstAllowed != NO_MOVE ? firstAllowed : count > 0 ? legal[0] : NO_MOVE;
  std::strcpy(root.bestMoveText, root.bestMove != NO_MOVE ? MoveToText(root.bestMove, side) : NULL_MOVE_TEXT);
  root.ponderMoveText[0] = '\0';
  return allowed;
}

}  // namespace

void WaitForRelease() {
  while (timing.searching && (limits.ponder || limits.infinite)) {
    SleepMs(POLL_INTERVAL_MS);
    PollInput();
  }
}

void HoldAnswer() {
  timing.searching = 1;  // until "stop"
  WaitForRelease();
}

void ForgetPreviousScore() { root.previousScore = 0; }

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
      return false;
    }
  }
  ResetSearch(startMs);
  PrepareRoot(rootEp);
  PlanLevel();
  if (options.search == MODERN_SEARCH) {
    ModernIterations(startMs, rootEp);
    WaitForRelease();
    return true;
  }
  // A worker does not iterate itself: it searches moves of the master's nodes until the master's
  // "stop".
  if (!context.isMaster) {
    FollowMaster();
    WaitForRelease();
    return true;
  }
  int guess = progress.rootScore;
  // With no move to search there is nothing to iterate; the fallback move stands.
  for (int depth = 1; depth <= timing.maxDepth && rootMoves > 0; depth++) {
    if (depth == TABLEBASE_ROOT_DEPTH && !limits.ponder && RootInTablebases(pos.rootSide, rootEp)) break;
    SendLine("info depth %d seldepth %d", depth, search.selDepth);
    progress.iterationDepth = depth;
    root.excludedMoves[0] = '\0';
    StartIterationReports();
    int score = guess;
    // More lines than root moves would show the same moves again.
    for (root.lineIndex = 1; root.lineIndex <= RootLineCount() && root.lineIndex <= rootMoves; root.lineIndex++) {
      score = RootSearch(score, pos.rootSide, depth);
      NoteLine(root.lineIndex, root.bestMove, score);
      if (root.lineIndex == 1) guess = score;
      if (score == ABORT_SCORE) break;
    }
    SendLine("info depth %d seldepth %d", depth, search.selDepth);
    if (score == ABORT_SCORE) break;
    progress.rootScore = root.currentScore = score;
    if (!LevelAllowsNextIteration()) break;
    if (!limits.ponder && !NextIterationAllowed()) break;
  }
  if (options.multiPv > 1) MakeShownLinesDistinct(options.multiPv < rootMoves ? options.multiPv : rootMoves);
  PlayLevelMove(pos.rootSide, rootEp);
  root.previousScore = root.currentScore;
  WaitForRelease();
  return true;
}

int RootSearch(int guess, int side, int depth) {
  root.allCurrMoves = 1;
  StartLineReport();
  int lower = -MATE_SCORE;
  int upper = MATE_SCORE;
  int value;
  do {
    root.currentScore = guess;
    const int beta = guess == lower ? guess + 1 : guess;
    progress.rootFirst = 1;
    value = SearchNode(side, 1, beta, depth, 0);
    if (value < beta) {
      root.allCurrMoves = 0;
      ReportBound(value, FAIL_LOW);
      upper = value;
    } else {
      root.allCurrMoves = 1;
      ReportBound(value, FAIL_HIGH);
      lower = value;
      if (ShouldStop()) break;
    }
    guess = value;
  } while (lower < upper);
  if (RootLineCount() > 1) AddExcludedMove(MoveToText(root.bestMove, side));
  SendLineReport();
  return value;
}
