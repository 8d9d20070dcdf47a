/*
 * Searches the root moves of one line and repeats the search with another window until the score
 * falls inside it. SearchRoot makes one pass over the moves from `first` on, calling Search for
 * the replies at ply 2, and moves each one that raises alpha to the front. AspirationSearch sets
 * the windows around it. The order in tree.rootMoves outlives each pass, so the next window or
 * depth begins with the best move so far. After an abort the returned score covers only the moves
 * finished, and callers must look at tree.aborted.
 */
#include "search/modern/root.h"

#include <algorithm>
#include <cstdlib>

#include "board/attack.h"
#include "board/makemove.h"
#include "platform/platform.h"
#include "search/modern/clock.h"
#include "search/modern/helpers.h"
#include "search/modern/moves.h"
#include "search/modern/ordering.h"
#include "search/modern/search.h"
#include "search/modern/tunables.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "search/transtable.h"

namespace {

// A search of a few seconds says which root move it is on.
constexpr double ANNOUNCE_AFTER_MS = 3000;

void AnnounceRootMove(Move move, int side, int number) {
  if (TickCountMs() - modernClock.startMs >= ANNOUNCE_AFTER_MS) ReportCurrentMove(move, side, number);
}

// A root move that raised alpha leads the moves of its line, the others keep their order.
void MoveToFront(ModernTree& tree, int index, int first) {
  // From A B C D, index 3 and first 1 give A D B C.
  const MoveEntry found = tree.rootMoves[index];
  for (int i = index; i > first; i--) tree.rootMoves[i] = tree.rootMoves[i - 1];
  tree.rootMoves[first] = found;
}

int SearchRoot(ModernTree& tree, int side, int alpha, int beta, int depth, int first) {
  search.nodeCount++;
  int best = -INFINITE_SCORE;
  for (int i = first; i < tree.rootCount; i++) {
    const Move move = tree.rootMoves[i].move;
    // Read before the move is made, while the piece still stands on its from square.
    tree.played[1] = MoveAtPly(move);
    Snapshot snapshot;
    PlayMove(move, side, 1, snapshot);
    AnnounceRootMove(move, side, i + 1);
    const int newDepth = depth - 1;
    int value;
    if (i == first) {
      value = -Search(tree, side ^ 1, 2, -beta, -alpha, newDepth, false);
    } else {
      // The move is already on the board, so the last test asks whether it gives check. The clamp
      // below needs newDepth of at least 1, hence a reductionDepth of at least 2.
      const bool reducible = depth >= tunables.reductionDepth && i >= first + tunables.rootReductionMoves &&
                             move < FIRST_LOUD_MOVE && !IsInCheck(side ^ 1);
      const int reduction =
          reducible
              ? std::clamp(tree.reductions[ReductionIndex(depth)][ReductionIndex(i - first + 1)] - 1, 0, newDepth - 1)
              : 0;
      // A window of one point only asks whether the move beats alpha. If it does, the search is
      // repeated at full depth, then with the full window for an exact score.
      value = -Search(tree, side ^ 1, 2, -alpha - 1, -alpha, newDepth - reduction, true);
      if (value > alpha && reduction > 0 && !tree.aborted)
        value = -Search(tree, side ^ 1, 2, -alpha - 1, -alpha, newDepth, false);
      if (value > alpha && value < beta && !tree.aborted)
        value = -Search(tree, side ^ 1, 2, -beta, -alpha, newDepth, false);
    }
    TakeBack(move, side, snapshot);
    // The move is taken back first, so an abort leaves the root position on the board; the
    // unfinished value is dropped.
    if (tree.aborted) break;
    best = std::max(best, value);
    if (value <= alpha) continue;
    tree.rootMoves[i].score = value;
    MoveToFront(tree, i, first);
    if (first == 0 && i != first) tree.bestMoveChanges++;
    // The line shown starts with this move: the walk of the table follows lower bounds.
    StoreTrans(side, value, depth, value, move, 1);
    ReportRootMove(move, side, value);
    if (value >= beta) break;
    alpha = value;
  }
  return best;
}

}  // namespace

int AspirationSearch(ModernTree& tree, int side, int depth, int first, int guess) {
  int delta = AspirationDelta();
  int alpha = -INFINITE_SCORE;
  int beta = INFINITE_SCORE;
  // Mate scores jump too far between depths for a narrow window, so such a guess gets the full
  // one.
  if (depth >= tunables.aspirationDepth && std::abs(guess) < MATE_BOUND) {
    alpha = guess - delta;
    beta = guess + delta;
  }
  for (;;) {
    const int value = SearchRoot(tree, side, alpha, beta, depth, first);
    if (tree.aborted) return value;
    if (value <= alpha) {
      ReportBound(value, FAIL_LOW);
      // Uses the old alpha, so it must come before alpha moves. With a guess of 30 and a delta of
      // 20 the window is 10 to 50; a score of 5 makes it -15 to 30. A score of 60 would instead
      // make it 10 to 80.
      beta = (alpha + beta) / 2;
      alpha = std::max(value - delta, -INFINITE_SCORE);
    } else if (value >= beta) {
      ReportBound(value, FAIL_HIGH);
      beta = std::min(value + delta, INFINITE_SCORE);
    } else {
      return value;
    }
    // Each miss widens the next step by half: 20, 30, 45.
    delta += delta / 2;
  }
}
