#include "search/modern/iterations.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "base/options.h"
#include "base/output.h"
#include "board/position.h"
#include "eval/evalstate.h"
#include "eval/evaluate.h"
#include "eval/nnue/accumulator.h"
#include "eval/staticscore.h"
#include "search/clockplan.h"
#include "search/limits.h"
#include "search/modern/clock.h"
#include "search/modern/helpers.h"
#include "search/modern/ordering.h"
#include "search/modern/root.h"
#include "search/modern/search.h"
#include "search/modern/tunables.h"
#include "search/multipv.h"
#include "search/report.h"
#include "search/rootmoves.h"
#include "search/searchstate.h"
#include "search/strength.h"
#include "tablebase/tablebase.h"
#include "workers/statistics.h"

namespace {

// Modern's levels, measured with fastchess against Stockfish's (see the README), with the network:
// a node goes further here than in Classic, so the budgets are smaller. Modern keeps every level
// up to the top, its full search.
constexpr LevelCurve MODERN_LEVELS = {750, 158, 218, 2000, 3, LEVEL_ELO_MAX};
// Modern's chances at its scores, fitted on 300 games of Modern against itself (3 s + 0.03 s).
constexpr WdlModel MODERN_WDL = {276.8, -165.8, 106.9, -25.4};

// The process's search tree.
ModernTree mainTree;
static_assert(std::is_trivially_copyable_v<ModernTree>, "a new game clears the tree byte by byte");

// How much longer than usual the next iteration may be started: longer while the best move
// changes or the score falls below the last search's, shorter once the move has held a while.
double Unsettled(const ModernTree& tree, int stableIterations, int score) {
  const ModernTunables& tune = tunables;
  double factor = 1 + tune.bestMoveChangeShare / 100.0 * tree.bestMoveChanges;
  if (stableIterations >= tune.stableIterations) factor *= tune.stableShare / 100.0;
  const int fall = root.previousScore - score;
  if (fall > tune.smallFall) factor *= (fall > tune.largeFall ? tune.largeFallShare : tune.smallFallShare) / 100.0;
  return std::min(factor, tune.mostUnsettledShare / 100.0);
}

int ListTreeRootMoves(ModernTree& tree, int side, int rootEp) {
  Move moves[MAX_LEGAL_MOVES];
  tree.rootCount = ListRootMoves(side, rootEp, moves);
  for (int i = 0; i < tree.rootCount; i++) tree.rootMoves[i] = MoveEntry{moves[i], -INFINITE_SCORE};
  return tree.rootCount;
}

void PrepareTree(ModernTree& tree) {
  BuildReductions(tree);
  AgeHistories(tree);
  tree.played[0] = PlyMove{NO_PIECE, 0};
  // The root's static score, which the nodes two plies below compare theirs with.
  tree.staticEval[1] = progress.rootScore;
  tree.bestMoveChanges = 0;
  tree.aborted = false;
  tree.withHelpers = AttachedWorkers() > 0;
  progress.rootFirst = 0;
  search.moveListStart[2] = search.moveListStart[1];
}

}  // namespace

void ModernIterations(double startMs, int rootEp) {
  ModernTree& tree = mainTree;
  const int side = pos.rootSide;
  ResetAccumulators();
  // The root's static score; the Gaviota tables' where they answer.
  const int tableScore = TablebaseNodeScore(side, 1);
  progress.rootScore = root.currentScore = tableScore != NO_TABLEBASE_SCORE ? tableScore : StaticScore(side);
  PlanLevel(MODERN_LEVELS);
  UseWdlModel(MODERN_WDL);
  const int rootCount = ListTreeRootMoves(tree, side, rootEp);
  if (rootCount == 0) return;
  PrepareTree(tree);
  StartModernClock(startMs, rootCount);
  const int lines = std::min(RootLineCount(), rootCount);
  // "go mate" searches until it finds the mate: the pruning may need more than its plies.
  const int lastDepth = context.isMaster && limits.mateDepth == 0 ? clockPlan.maxDepth : MAX_DEPTH_LIMIT;
  int score = progress.rootScore;
  int stableIterations = 0;
  Move lastBest = NO_MOVE;
  int completed = 0;  // the depth of the last iteration completed
  bool tablesAsked = false;
  for (int depth = NextIterationDepth(0); depth <= lastDepth; depth = NextIterationDepth(completed)) {
    if (!tablesAsked && depth >= TABLEBASE_ROOT_DEPTH) {
      tablesAsked = true;
      if (!limits.ponder && RootInTablebases(side, rootEp)) break;
    }
    if (context.isMaster) PublishMasterDepth(depth);
    progress.iterationDepth = depth;
    StartIterationReports();
    SendLine("info depth %d", depth);
    for (int line = 0; line < lines && !tree.aborted; line++) {
      root.lineIndex = line + 1;
      StartLineReport();
      const int guess = completed == 0 ? progress.rootScore : tree.rootMoves[line].score;
      const int value = AspirationSearch(tree, side, depth, line, guess);
      // A line that was cut short shows what it found.
      SendLineReport();
      if (tree.aborted) break;
      NoteLine(root.lineIndex, tree.rootMoves[line].move, value);
      if (line == 0) score = value;
    }
    if (tree.aborted) break;
    ReportIterationEnd(score);
    completed = depth;
    if (!context.isMaster) PublishHelperResult(depth, tree.rootMoves[0].move, score);
    progress.rootScore = root.currentScore = score;
    stableIterations = tree.rootMoves[0].move == lastBest ? stableIterations + 1 : 0;
    lastBest = tree.rootMoves[0].move;
    if (limits.mateDepth > 0 && score >= MATE_SCORE - limits.mateDepth - 1) break;
    if (!LevelAllowsNextIteration()) break;
    if (context.isMaster && !limits.ponder && !ModernNextIteration(Unsettled(tree, stableIterations, score))) break;
    tree.bestMoveChanges /= 2;
  }
  if (options.multiPv > 1)
    MakeShownLinesDistinct(std::min(options.multiPv, rootCount));
  else if (context.isMaster && AttachedWorkers() > 0)
    TakeHelperMove(tree, side, completed, score);
  PlayLevelMove(side, rootEp);
  root.previousScore = root.currentScore;
}

void ForgetModernGame() { std::memset(&mainTree, 0, sizeof mainTree); }
