/*
 * Searches the tree below the root by principal variation search, handing over to Quiescence when
 * no depth is left. Both enter through EndsOnEntry, try the transposition table, generate their
 * moves on a shared stack and keep the outcome through StoreResult. Scores are seen from the side
 * to move and negated on the way up, and mates are counted in plies from the root. When the search
 * must stop, tree.aborted is set and each level takes its move back and returns without storing.
 * BuildReductions has to run before the first Search.
 */
#include "search/modern/search.h"

#include <algorithm>
#include <cmath>

#include "base/options.h"
#include "board/exchange.h"
#include "board/position.h"
#include "eval/evalstate.h"
#include "eval/evaluate.h"
#include "eval/staticscore.h"
#include "search/draw.h"
#include "search/modern/clock.h"
#include "search/modern/moves.h"
#include "search/modern/ordering.h"
#include "search/modern/tunables.h"
#include "search/searchstate.h"
#include "search/transtable.h"
#include "tablebase/syzygy.h"
#include "workers/statistics.h"

namespace {

constexpr int MAX_QUIETS_TRIED = 64;
constexpr int BUSY_MARK_DEPTH = 4;  // the nodes of this depth and more are marked while searched

// Whether `side` has a piece beside its king and pawns: without one a pass may be its best move.
inline bool HasPieces(int side) { return (pos.materialKey[side] & ~0xFu) != 0; }

// Stores the result of a node: a lower bound above beta, an exact score, an upper bound below alpha.
void StoreResult(const ModernTree& tree, int side, int ply, int depth, int best, int alphaStart, int beta,
                 Move bestMove, Move tableMove) {
  // A score above alphaStart without a move arises in Quiescence when the static score alone
  // raised alpha; it is stored as an upper bound. That case keeps the old table move, so a failed
  // node does not lose its ordering hint.
  if (best >= beta)
    StoreModernTrans(side, best, depth, LOWER_BOUND, bestMove, ply, tree.withHelpers);
  else if (best > alphaStart && bestMove != NO_MOVE)
    StoreModernTrans(side, best, depth, EXACT_SCORE, bestMove, ply, tree.withHelpers);
  else
    StoreModernTrans(side, best, depth, UPPER_BOUND, tableMove, ply, tree.withHelpers);
}

// What every node does first: it counts itself, then ends at once (true, with its score in `eval`)
// when the search must stop, the game is drawn by rule, the tables answer or the line has reached
// the deepest ply; otherwise `eval` is the node's static score and `inCheck` whether it is in check.
bool EndsOnEntry(ModernTree& tree, int side, int ply, int& eval, int& inCheck) {
  search.nodeCount++;
  if (ply > search.selDepth) search.selDepth = ply;
  // Zero is the score for a draw and for a stop; after a stop, callers discard it.
  eval = 0;
  if (ModernMustStop()) {
    tree.aborted = true;
    return true;
  }
  if (IsDrawByRule(ply)) return true;
  inCheck = IsInCheck(side);
  const int tableScore = TablebaseNodeScore(side, ply);
  if (tableScore != NO_TABLEBASE_SCORE) {
    eval = tableScore;
    return true;
  }
  eval = StaticScore(side);
  // Nodes write entries for ply + 1, so the line ends one ply short of MAX_PLY, in check or not.
  return ply >= MAX_PLY - 1;
}

int Quiescence(ModernTree& tree, int side, int ply, int alpha, int beta) {
  int inCheck = 0;
  int eval = 0;
  if (EndsOnEntry(tree, side, ply, eval, inCheck)) return eval;

  TransProbe probe = EMPTY_PROBE;
  const Move tableMove = ProbeTrans(side, probe, ply) ? probe.move : NO_MOVE;
  // Any stored depth will do here, as this search itself stores depth 0. With a wider window the
  // node is searched, to keep an exact score.
  if (beta - alpha == 1) {
    if (probe.lowerDepth >= 0 && probe.lower >= beta) return probe.lower;
    if (probe.upperDepth >= 0 && probe.upper <= alpha) return probe.upper;
  }

  const int alphaStart = alpha;
  // In check there is no standing pat: the side starts as mated, and each evasion can only improve
  // on that.
  int best = ply - MATE_SCORE;
  if (!inCheck) {
    best = eval;
    if (best >= beta) return best;
    if (best > alpha) alpha = best;
  }
  MoveEntry* list = searchBoard.moveStack + search.moveListStart[ply];
  const int entries = GenerateMoves(list, side, inCheck, searchBoard.epSquare[ply - 1]);
  // The child's list starts where this one ends, so nothing has to be freed on the way back.
  search.moveListStart[ply + 1] = search.moveListStart[ply] + entries;
  // The last entry is not a move to play, so there is one move fewer than entries.
  const int count = entries - 1;
  ScoreMoves(tree, list, count, side, ply, tableMove);

  Move bestMove = NO_MOVE;
  int legal = 0;
  for (int next = 0; next < count; next++) {
    const MoveEntry entry = PickNext(list, next, count);
    const Move move = entry.move;
    // Scores come in falling order, so the first one below the good captures ends the loop. With
    // eval 100, a victim worth 100, a margin of 150 and alpha 400, the capture is skipped, as 350
    // cannot reach alpha. In check every move is tried.
    if (!inCheck) {
      // The rest lose material.
      if (entry.score < GOOD_CAPTURE_SCORE) break;
      if (!IsPromotion(move) && eval + pieceValue[CapturedKind(move)] + tunables.quiescenceFutilityMargin <= alpha)
        continue;
    }
    const PlyMove played = MoveAtPly(move);
    Snapshot snapshot;
    if (!PlayLegal(move, side, ply, snapshot)) continue;
    tree.played[ply] = played;
    legal++;
    const int value = -Quiescence(tree, side ^ 1, ply + 1, -beta, -alpha);
    TakeBack(move, side, snapshot);
    if (tree.aborted) return 0;
    if (value > best) {
      best = value;
      if (value > alpha) {
        bestMove = move;
        if (value >= beta) break;
        alpha = value;
      }
    }
  }
  // Only in check does no legal move mean mate. Otherwise `legal` counts just the moves tried, and
  // the static score stands.
  if (inCheck && legal == 0) return ply - MATE_SCORE;
  StoreResult(tree, side, ply, 0, best, alphaStart, beta, bestMove, tableMove);
  return best;
}

}  // namespace

// With a base of 80 and a divisor of 250, depth 8 and move 8 give 0.8 + 2.08 * 2.08 / 2.5 = 2.53,
// cut to 2 plies. Row and column 0 are not written.
void BuildReductions(ModernTree& tree) {
  const double base = tunables.reductionBase / 100.0;
  const double divisor = tunables.reductionDivisor / 100.0;
  for (int depth = 1; depth < 64; depth++)
    for (int number = 1; number < 64; number++)
      tree.reductions[depth][number] = int(base + std::log(double(depth)) * std::log(double(number)) / divisor);
}

int Search(ModernTree& tree, int side, int ply, int alpha, int beta, int depth, bool cutNode) {
  if (depth <= 0) return Quiescence(tree, side, ply, alpha, beta);
  const ModernTunables& tune = tunables;
  const bool pvNode = beta - alpha > 1;
  int inCheck = 0;
  int eval = 0;
  if (EndsOnEntry(tree, side, ply, eval, inCheck)) return eval;
  // No line from here mates sooner than a mate already found nearer the root.
  alpha = std::max(alpha, ply - MATE_SCORE);
  // The best this node can do is mate with its next move, at ply + 1. At ply 4 that is MATE_SCORE
  // - 5, so if alpha already holds MATE_SCORE - 3 the node returns at once.
  beta = std::min(beta, MATE_SCORE - ply - 1);
  if (alpha >= beta) return alpha;

  TransProbe probe = EMPTY_PROBE;
  const Move tableMove = ProbeTrans(side, probe, ply) ? probe.move : NO_MOVE;
  if (!pvNode) {
    if (probe.lowerDepth >= depth && probe.lower >= beta) return probe.lower;
    if (probe.upperDepth >= depth && probe.upper <= alpha) return probe.upper;
  }
  // After the table cut-offs, which cost less than a probe of the Syzygy tables.
  if (options.syzygyMen > 0) {
    // An exact answer ends even a node with an open window; a bound does so only when it falls
    // outside the window.
    const SyzygyAnswer table = ProbeSyzygy(side, ply, depth, searchBoard.epSquare[ply - 1]);
    if (table.bound == TABLE_EXACT || (table.bound == TABLE_LOWER && table.score >= beta) ||
        (table.bound == TABLE_UPPER && table.score <= alpha))
      return table.score;
  }

  // The entry for a node in check is so low that two plies later any static score counts as
  // improving. From ply 3 on, ply - 2 is at least 1, the entry PrepareTree fills for the root.
  tree.staticEval[ply] = inCheck ? -INFINITE_SCORE : eval;
  const bool improving = !inCheck && ply >= 3 && eval > tree.staticEval[ply - 2];
  // The children share killers among themselves, but take none from another part of the tree.
  tree.killers[ply + 1][0] = tree.killers[ply + 1][1] = NO_MOVE;
  // The ply limit stops long runs of checks from extending without end: in iteration 10, checks
  // extend only before ply 20.
  if (inCheck && ply < 2 * progress.iterationDepth) depth++;

  // An improving node needs one margin less: at depth 3 with a margin of 80, eval must exceed beta
  // by 160 instead of 240.
  if (!pvNode && !inCheck) {
    // Far enough above beta that a shallow search would not bring it back.
    if (depth <= tune.reverseFutilityDepth && eval - tune.reverseFutilityMargin * (depth - improving) >= beta &&
        eval < MATE_BOUND)
      return eval;
    // If passing still fails high, a real move should too. Two passes in a row would only hand the
    // same position back at less depth.
    if (depth >= tune.nullMoveDepth && eval >= beta && PreviousMove() != NULL_MOVE_CODE && HasPieces(side) &&
        options.nullMove) {
      // With a base of 3, divisors of 4 and 200 and a cap of 3, depth 8 and eval 450 above beta
      // give 3 + 2 + 2 = 7, which leaves one ply.
      const int reduction = tune.nullMoveBase + depth / tune.nullMoveDepthDivisor +
                            std::min(tune.nullMoveEvalMax, (eval - beta) / tune.nullMoveEvalDivisor);
      PlayPass(tree, ply);
      const int value = -Search(tree, side ^ 1, ply + 1, -beta, -beta + 1, depth - reduction, !cutNode);
      TakeBackPass();
      if (tree.aborted) return 0;
      // A mate found after a pass is not proven for real play, so only beta is claimed.
      if (value >= beta) return value >= MATE_BOUND ? beta : value;
    }
  }
  // Without a table move the ordering is poor: a shallower search finds one for the next time.
  if (depth >= tune.tableMoveReductionDepth && tableMove == NO_MOVE && (pvNode || cutNode)) depth--;

  MoveEntry* list = searchBoard.moveStack + search.moveListStart[ply];
  const int entries = GenerateMoves(list, side, 1, searchBoard.epSquare[ply - 1]);
  search.moveListStart[ply + 1] = search.moveListStart[ply] + entries;
  const int count = entries - 1;
  ScoreMoves(tree, list, count, side, ply, tableMove);

  const int alphaStart = alpha;
  // With a base of 3 at depth 4, an improving node allows 19 legal moves before its quiet moves
  // are skipped, any other 9.
  const int lateMoveCount = (tune.lateMoveBase + depth * depth) / (improving ? 1 : 2);
  const bool futile =
      !inCheck && depth <= tune.futilityDepth && eval + tune.futilityBase + tune.futilityPerDepth * depth <= alpha;
  int best = -INFINITE_SCORE;
  Move bestMove = NO_MOVE;
  Move quietsTried[MAX_QUIETS_TRIED];
  int quietCount = 0;
  int legal = 0;
  bool skipQuiets = false;
  // With workers every process marks the nodes it searches; a worker puts off the children another
  // process is in, so that the workers spread over the tree.
  const bool marks = depth >= BUSY_MARK_DEPTH && tree.withHelpers;
  // Must be matched by the call after the loop. The loop is therefore left by break, never by
  // return, even on an abort.
  if (marks) MarkBusy(side, true);
  // One ply deeper than the mark depth, because the children must be deep enough to carry marks
  // themselves.
  const bool defers = marks && depth > BUSY_MARK_DEPTH && !context.isMaster;
  MoveEntry deferred[MAX_DEFERRED];
  int deferredCount = 0;
  // The bound grows as moves are put off. They come after all the others, in the order they were
  // met, and `next < count` keeps them from being put off twice.
  for (int next = 0; next < count + deferredCount; next++) {
    const MoveEntry entry = next < count ? PickNext(list, next, count) : deferred[next - count];
    const Move move = entry.move;
    const bool quiet = move < FIRST_LOUD_MOVE;
    if (quiet && skipQuiets) continue;
    // Pruning waits until some move has avoided being mated, so a node never ends up with all its
    // moves pruned and no real score.
    const bool prunable = best > -MATE_BOUND && HasPieces(side);
    if (prunable) {
      if (quiet) {
        if (!inCheck && legal >= lateMoveCount) {
          skipQuiets = true;
          continue;
        }
        // The loss allowed grows with the square of the depth: a margin of 20 at depth 3 tolerates
        // 180. For captures below it grows linearly.
        if (depth <= tune.quietExchangeDepth && StaticExchange(move, side) < -tune.quietExchangeMargin * depth * depth)
          continue;
      } else if (depth <= tune.captureExchangeDepth && entry.score < GOOD_CAPTURE_SCORE &&
                 StaticExchange(move, side) < -tune.captureExchangeMargin * depth) {
        continue;
      }
    }
    const PlyMove played = MoveAtPly(move);
    Snapshot snapshot;
    if (!PlayLegal(move, side, ply, snapshot)) continue;
    // The first legal move is never put off, so each node has a score before it defers. The test
    // comes after the move is made, as it asks about the child's position.
    if (defers && legal > 0 && next < count && deferredCount < MAX_DEFERRED && IsBusy(side ^ 1)) {
      TakeBack(move, side, snapshot);
      deferred[deferredCount++] = entry;
      continue;
    }
    tree.played[ply] = played;
    legal++;
    const bool givesCheck = IsInCheck(side ^ 1);
    // The move has already been counted in `legal`, so pruning it cannot make the node look like
    // stalemate. Whether it gives check is known only once it is made.
    if (prunable && quiet && futile && !givesCheck) {
      TakeBack(move, side, snapshot);
      continue;
    }
    const int newDepth = depth - 1;
    int value;
    if (legal == 1) {
      // The first child of an expected cut node is not expected to cut, and the reverse; below an
      // open window the first child is not either.
      value = -Search(tree, side ^ 1, ply + 1, -beta, -alpha, newDepth, !pvNode && !cutNode);
    } else {
      int reduction = 0;
      if (depth >= tune.reductionDepth && legal > 1 + pvNode && (quiet || entry.score < GOOD_CAPTURE_SCORE)) {
        // A table value of 2 in a closed, non-improving node that is no cut node gives 4. A quiet
        // score of -9000 with a divisor of 6000 adds one more, while a good history takes plies
        // off. Killers, the counter move and a quiet table move count as 1, since their scores are
        // bands, not histories.
        reduction = tree.reductions[ReductionIndex(depth)][ReductionIndex(legal)] + !pvNode + !improving + cutNode;
        if (quiet) reduction -= entry.score >= COUNTER_MOVE_SCORE ? 1 : entry.score / tune.reductionHistoryDivisor;
        if (givesCheck || inCheck) reduction--;
        // At least one ply stays for the reduced search, so it never drops straight into
        // Quiescence. The range is valid only if reductionDepth is at least 2.
        reduction = std::clamp(reduction, 0, newDepth - 1);
      }
      value = -Search(tree, side ^ 1, ply + 1, -alpha - 1, -alpha, newDepth - reduction, true);
      if (value > alpha && reduction > 0 && !tree.aborted)
        value = -Search(tree, side ^ 1, ply + 1, -alpha - 1, -alpha, newDepth, !cutNode);
      if (value > alpha && value < beta && !tree.aborted)
        value = -Search(tree, side ^ 1, ply + 1, -beta, -alpha, newDepth, false);
    }
    TakeBack(move, side, snapshot);
    if (tree.aborted) break;
    if (value > best) {
      best = value;
      if (value > alpha) {
        bestMove = move;
        if (value >= beta) {
          // Runs after TakeBack, as the histories read the moving piece from the board.
          if (quiet) RewardQuiet(tree, side, ply, depth, move, quietsTried, quietCount);
          break;
        }
        alpha = value;
      }
    }
    // Holds only quiet moves that were searched and did not cut off. Those past the array's end
    // simply escape the penalty.
    if (quiet && quietCount < MAX_QUIETS_TRIED) quietsTried[quietCount++] = move;
  }
  if (marks) MarkBusy(side, false);
  if (tree.aborted) return 0;
  // Moves are pruned unplayed only once another has been searched, so zero here really means no
  // legal move: mate in check, otherwise stalemate.
  if (legal == 0) return inCheck ? ply - MATE_SCORE : 0;
  StoreResult(tree, side, ply, depth, best, alphaStart, beta, bestMove, tableMove);
  return best;
}
