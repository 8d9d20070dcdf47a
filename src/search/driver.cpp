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

void ResetSearch() {
  nodeCount = 0;
  searching = 1;
  StartTiming();
  tablebaseProbes = 0;
  searchId++;
}

void PrepareRoot(int rootEp) {
  PrepareEvaluation();
  ClearKillers();
  ComputePieceSquareSums();
  iterationDepth = 0;
  moveListStart[1] = 0;
  epSquare[0] = rootEp;
  int inCheck;
  rootScore = currentScore = Evaluate(pos.rootSide, 1, inCheck);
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

// Pondering ends with "ponderhit" or "stop"; until then the answer waits.
void WaitWhilePondering() {
  while (limits.ponder && searching) {
    SleepMs(50);
    PollInput();
  }
}

}  // namespace

bool DriveSearch(int rootEp) {
  if (bookActive) {
    if (const Move move = BookMove(InfiniteOrMoveTime())) {
      bestMove = move;
      std::strcpy(bestMoveText, MoveToText(move, pos.rootSide));
      return false;
    }
  }
  ResetSearch();
  PrepareRoot(rootEp);
  int guess = rootScore;
  for (int depth = 1; depth <= maxDepth; depth++) {
    if (depth == 6 && !limits.ponder && RootInTablebases(pos.rootSide, rootEp)) break;
    SendLine("info depth %d seldepth %d", depth, selDepth);
    iterationDepth = depth;
    excludedMoves[0] = '\0';
    reportedThisIteration = 0;
    int score = guess;
    for (lineIndex = 1; lineIndex <= options.multiPv; lineIndex++) {
      score = RootSearch(score, pos.rootSide, depth);
      if (lineIndex == 1) guess = score;
    }
    SendLine("info depth %d seldepth %d", depth, selDepth);
    if (score == ABORT_SCORE) break;
    rootScore = currentScore = score;
    if (context.isMaster && !limits.ponder && !NextIterationAllowed()) break;
    if (depth == maxDepth && limits.ponder && searching) WaitWhilePondering();
  }
  previousScore = currentScore;
  return true;
}

int RootSearch(int guess, int side, int depth) {
  allCurrMoves = 1;
  int lower = -MATE_SCORE;
  int upper = MATE_SCORE;
  int value;
  do {
    currentScore = guess;
    const int beta = guess == lower ? guess + 1 : guess;
    rootFirst = 1;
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
  if (options.multiPv > 1) {
    AddExcludedMove(lineIndex == 1 ? bestMoveText : lineFirstMove);
    SendLine("%s", multiPvLine);
  }
  return value;
}
