#include "search/classic/iterations.h"

#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "board/movetext.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/classic/clock.h"
#include "search/classic/ordering.h"
#include "search/classic/search.h"
#include "search/classic/splitpoints.h"
#include "search/classic/stopcheck.h"
#include "search/clockplan.h"
#include "search/limits.h"
#include "search/multipv.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "search/strength.h"
#include "tablebase/tablebase.h"

namespace {

// Classic's levels, measured with fastchess against Stockfish's (see the README). Above 2100 it
// plays its full search: a larger budget would not make it stronger at a blitz clock.
constexpr LevelCurve CLASSIC_LEVELS = {500, 100, 218, 2000, 3, 2100};
static_assert(CLASSIC_LEVELS.fullElo <= LEVEL_ELO_MAX);
// Classic's chances at its scores, fitted on 300 games of Classic against itself (3 s + 0.03 s).
constexpr WdlModel CLASSIC_WDL = {346.9, -218.1, 162.6, -60.2};

void AddExcludedMove(const char* text) {
  char* list = root.excludedMoves;
  const size_t used = std::strlen(list);
  if (used + 1 + std::strlen(text) < sizeof root.excludedMoves) {
    list[used] = ' ';
    std::strcpy(list + used + 1, text);
  }
}

}  // namespace

void ClassicIterations(double startMs, int rootEp, int rootMoves) {
  StartTiming(startMs);
  search.qsCutShort = 0;
  PlanLevel(CLASSIC_LEVELS);
  UseWdlModel(CLASSIC_WDL);
  ClearKillers();
  int inCheck;
  progress.rootScore = root.currentScore = Evaluate(pos.rootSide, 1, inCheck);
  if (!context.isMaster) {
    FollowMaster();
    return;
  }
  int guess = progress.rootScore;
  // With no move to search there is nothing to iterate; the fallback move stands.
  for (int depth = 1; depth <= clockPlan.maxDepth && rootMoves > 0; depth++) {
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
    ReportIterationEnd(score);
    progress.rootScore = root.currentScore = score;
    if (!LevelAllowsNextIteration()) break;
    if (!limits.ponder && !NextIterationAllowed()) break;
  }
  if (options.multiPv > 1) MakeShownLinesDistinct(options.multiPv < rootMoves ? options.multiPv : rootMoves);
  PlayLevelMove(pos.rootSide, rootEp);
  root.previousScore = root.currentScore;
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
