#include "search/modern/helpers.h"

#include <algorithm>
#include <iterator>

#include "base/options.h"
#include "eval/evalstate.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "search/transtable.h"

// Workers spread over the depths: each searches the iterations in blocks of a size and phase of
// its own and skips the blocks between, so that at any time the processes are on several depths
// and the ones ahead fill the table for the others. The first two take every other depth, the
// next four blocks of two, and so on.
bool WorkerSkips(int depth) {
  constexpr int PATTERNS = 20;
  constexpr int BLOCK_SIZE[PATTERNS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
  constexpr int BLOCK_PHASE[PATTERNS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
  if (context.isMaster) return false;
  const int pattern = (context.processIndex - 1) % PATTERNS;
  return (depth + BLOCK_PHASE[pattern]) / BLOCK_SIZE[pattern] % 2 != 0;
}

// The root's entry in the table then holds the worker's move and its lower bound. It is reported
// as the master's own lines are.
void TakeDeeperWorkerMove(const ModernTree& tree, int side, int score) {
  TransProbe probe = EMPTY_PROBE;
  if (!ProbeTrans(side, probe, 1) || probe.lowerDepth <= progress.iterationDepth || probe.lower < score ||
      probe.move == root.bestMove)
    return;
  const MoveEntry* end = tree.rootMoves + tree.rootCount;
  if (std::find_if(std::cbegin(tree.rootMoves), end,
                   [&](const MoveEntry& entry) { return entry.move == probe.move; }) == end)
    return;
  progress.iterationDepth = probe.lowerDepth;
  root.lineIndex = 1;
  StartIterationReports();
  ReportRootMove(probe.move, side, probe.lower);
}
