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
#include "search/ordering.h"
#include "search/report.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/timeman.h"
#include "search/transtable.h"
#include "tablebase/tablebase.h"

Move bestMove;
char bestMoveText[MOVE_TEXT_MAX + 1];
char ponderMoveText[MOVE_TEXT_MAX + 1];
char excludedMoves[MULTI_PV_MAX * (MOVE_TEXT_MAX + 1) + 1];
int lineIndex;
int currentScore;
int allCurrMoves;

namespace {

void ResetSearch(double startMs) {
  nodeCount = 0;
  searching = 1;
  StartTiming(startMs);
  ResetTablebaseProbes();
}

void PrepareRoot(int rootEp) {
  PrepareEvaluation();
  ClearKillers();
  ComputePieceSquareSums();
  progress.iterationDepth = 0;
  moveListStart[1] = 0;
  searchBoard.epSquare[0] = rootEp;
  int inCheck;
  progress.rootScore = currentScore = Evaluate(pos.rootSide, 1, inCheck);
  stopChecksOn = 0;
  lastReportTime = 0;
  ClearHistory();
  selDepth = 0;
}

void AddExcludedMove(const char* text) {
  const size_t used = std::strlen(excludedMoves);
  if (used + 1 + std::strlen(text) < sizeof excludedMoves) {
    excludedMoves[used] = ' ';
    std::strcpy(excludedMoves + used + 1, text);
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
  bestMove = firstAllowed != NO_MOVE ? firstAllowed : count > 0 ? legal[0] : NO_MOVE;
  std::strcpy(bestMoveText, bestMove != NO_MOVE ? MoveToText(bestMove, side) : NULL_MOVE_TEXT);
  ponderMoveText[0] = '\0';
  return allowed;
}

}  // namespace

void WaitForRelease() {
  while (searching && (limits.ponder || limits.infinite)) {
    SleepMs(50);
    PollInput();
  }
}

bool DriveSearch(int rootEp) {
  const double startMs = TickCountMs();
  const int rootMoves = SetFallbackMove(pos.rootSide, rootEp);
  // Counted before the book may answer: a worker's book can know a position the master's does not.
  transTables.searchId++;
  if (bookState.bookActive) {
    if (const Move move = BookMove(InfiniteOrMoveTime())) {
      bestMove = move;
      std::strcpy(bestMoveText, MoveToText(move, pos.rootSide));
      searching = 1;  // until "stop"
      WaitForRelease();
      return false;
    }
  }
  ResetSearch(startMs);
  PrepareRoot(rootEp);
  int guess = progress.rootScore;
  // With no move to search there is nothing to iterate; the fallback move stands. A worker that
  // reached the depth limit would sit idle while the master still needs the table filled: it
  // searches on until the master's "stop".
  const int lastDepth = context.isMaster ? maxDepth : MAX_DEPTH_LIMIT;
  for (int depth = 1; depth <= lastDepth && rootMoves > 0; depth++) {
    if (depth == 6 && !limits.ponder && RootInTablebases(pos.rootSide, rootEp)) break;
    SendLine("info depth %d seldepth %d", depth, selDepth);
    progress.iterationDepth = depth;
    excludedMoves[0] = '\0';
    reportedThisIteration = 0;
    int score = guess;
    // More lines than root moves would show the same moves again.
    for (lineIndex = 1; lineIndex <= options.multiPv && lineIndex <= rootMoves; lineIndex++) {
      score = RootSearch(score, pos.rootSide, depth);
      if (lineIndex == 1) guess = score;
    }
    SendLine("info depth %d seldepth %d", depth, selDepth);
    if (score == ABORT_SCORE) break;
    progress.rootScore = currentScore = score;
    if (context.isMaster && !limits.ponder && !NextIterationAllowed()) break;
  }
  previousScore = currentScore;
  WaitForRelease();
  return true;
}

int RootSearch(int guess, int side, int depth) {
  allCurrMoves = 1;
  multiPvLine[0] = '\0';
  int lower = -MATE_SCORE;
  int upper = MATE_SCORE;
  int value;
  do {
    currentScore = guess;
    const int beta = guess == lower ? guess + 1 : guess;
    progress.rootFirst = 1;
    value = SearchNode(side, 1, beta, depth, 0);
    if (value < beta) {
      allCurrMoves = 0;
      ReportBound(value, FAIL_LOW);
      upper = value;
    } else {
      allCurrMoves = 1;
      ReportBound(value, FAIL_HIGH);
      lower = value;
      if (ShouldStop()) break;
    }
    guess = value;
  } while (lower < upper);
  if (options.multiPv > 1) AddExcludedMove(lineIndex == 1 ? bestMoveText : lineFirstMove);
  // Only a line that prepared its report prints one: a line that began while MultiPV was 1 has
  // printed its reports as they came.
  if (multiPvLine[0]) SendLine("%s", multiPvLine);
  return value;
}
