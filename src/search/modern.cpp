#include "search/modern.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/options.h"
#include "base/output.h"
#include "board/attack.h"
#include "board/exchange.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movestack.h"
#include "board/movetext.h"
#include "board/position.h"
#include "eval/evalstate.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/draw.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/modern_clock.h"
#include "search/multipv.h"
#include "search/report.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/stopcheck.h"
#include "search/timeman.h"
#include "search/transtable.h"
#include "tablebase/syzygy.h"
#include "tablebase/tablebase.h"
#include "workers/statistics.h"

namespace {

constexpr int INFINITE_SCORE = MATE_SCORE + 1;

// Ordering scores: the table move, captures that do not lose material, the killers and the
// counter-move, the quiet moves by history, then the captures that lose material.
constexpr int32_t TABLE_MOVE_SCORE = 2000000000;
constexpr int32_t GOOD_CAPTURE_SCORE = 1000000000;
constexpr int32_t KILLER1_SCORE = 900000002;
constexpr int32_t KILLER2_SCORE = 900000001;
constexpr int32_t COUNTER_MOVE_SCORE = 900000000;
constexpr int32_t BAD_CAPTURE_SCORE = -900000000;
constexpr int HISTORY_MAX = 16384;

constexpr int ASPIRATION_DELTA = 20;
constexpr int MAX_QUIETS_TRIED = 64;
constexpr int BUSY_MARK_DEPTH = 4;  // the nodes of this depth and more are marked while searched
constexpr int MAX_DEFERRED = 32;    // moves a node can put off until its other moves are searched

// What moved at a ply, for the histories that follow it: the piece kind and its destination.
struct PlyMove {
  int piece;
  int to;
};
// Quiet moves by piece kind and destination, after one particular move.
using FollowUpHistory = int16_t[7][64];

struct ModernTree {
  MoveEntry rootMoves[MAX_LEGAL_MOVES];
  int rootCount;
  int staticEval[MAX_PLY + 1];  // -INFINITE_SCORE at a node in check
  Move killers[MAX_PLY + 2][2];
  int32_t history[2][4096];    // quiet moves by side and the low 12 bits of the move
  Move counterMoves[2][4096];  // the answer to the opponent's last move, by its low 12 bits
  // By the side to move and the piece kind and destination of an earlier move of the line.
  FollowUpHistory followUps[2][7][64];
  PlyMove played[MAX_PLY + 1];  // the move made at each ply; none at ply 0
  int reductions[64][64];       // late-move reductions by depth and move number
  int bestMoveChanges;          // in this search, at the first line
  bool aborted;
};
ModernTree tree;

inline int Capped(int value) { return value < 63 ? value : 63; }

void BuildReductions() {
  for (int depth = 1; depth < 64; depth++)
    for (int number = 1; number < 64; number++)
      tree.reductions[depth][number] = int(0.75 + std::log(double(depth)) * std::log(double(number)) / 2.25);
}

// Whether `side` has a piece beside its king and pawns: without one a pass may be its best move.
inline bool HasPieces(int side) { return (pos.materialKey[side] & ~0xFu) != 0; }

inline int CapturedKind(Move move) { return MoveTypeOf(move) == EN_PASSANT ? PAWN : pos.pieceAt[MoveTo(move)]; }

inline bool IsQueenPromotion(Move move) {
  return MoveTypeOf(move) == PROMOTE_QUEEN || MoveTypeOf(move) == CAPTURE_PROMOTE_QUEEN;
}

inline bool IsPromotion(Move move) {
  return MoveTypeOf(move) >= PROMOTE_QUEEN && MoveTypeOf(move) <= CAPTURE_PROMOTE_ROOK;
}

inline Move PreviousMove() { return pos.gameHistory[pos.gamePly].move; }

inline PlyMove MoveAtPly(Move move) { return PlyMove{pos.pieceAt[MoveFrom(move)], MoveTo(move)}; }

// The histories after the opponent's last move and after the side's own move before it.
struct FollowUps {
  FollowUpHistory* afterReply;
  FollowUpHistory* afterOwn;
};

inline FollowUps FollowUpsAt(int side, int ply) {
  const PlyMove& reply = tree.played[ply - 1];
  const PlyMove& own = tree.played[ply - 2];
  return FollowUps{&tree.followUps[side][reply.piece][reply.to], &tree.followUps[side][own.piece][own.to]};
}

// History and both follow-up histories of a quiet move.
inline int QuietScore(int side, const FollowUps& followUps, Move move) {
  const int piece = pos.pieceAt[MoveFrom(move)];
  const int to = MoveTo(move);
  return tree.history[side][move & 4095] + (*followUps.afterReply)[piece][to] + (*followUps.afterOwn)[piece][to];
}

void ScoreMoves(MoveEntry* list, int count, int side, int ply, Move tableMove) {
  const Move* killer = tree.killers[ply];
  const Move counter = tree.counterMoves[side][PreviousMove() & 4095];
  const FollowUps followUps = FollowUpsAt(side, ply);
  for (MoveEntry* entry = list; entry < list + count; entry++) {
    const Move move = entry->move;
    if (move == tableMove) {
      entry->score = TABLE_MOVE_SCORE;
    } else if (move >= FIRST_LOUD_MOVE) {
      // Most valuable victim first, least valuable attacker among equals.
      const int order = 8 * pieceValue[CapturedKind(move)] - pos.pieceAt[MoveFrom(move)];
      // Promotions to anything but a queen go with the losing captures.
      const bool good = (!IsPromotion(move) || IsQueenPromotion(move)) && StaticExchange(move, side) >= 0;
      entry->score = (good ? GOOD_CAPTURE_SCORE : BAD_CAPTURE_SCORE) + order;
    } else if (move == killer[0]) {
      entry->score = KILLER1_SCORE;
    } else if (move == killer[1]) {
      entry->score = KILLER2_SCORE;
    } else if (move == counter) {
      entry->score = COUNTER_MOVE_SCORE;
    } else {
      entry->score = QuietScore(side, followUps, move);
    }
  }
}

// The best of the entries from `next` on, swapped to `next`.
MoveEntry PickNext(MoveEntry* list, int next, int count) {
  int best = next;
  for (int i = next + 1; i < count; i++)
    if (list[i].score > list[best].score) best = i;
  std::swap(list[next], list[best]);
  return list[next];
}

// Plays a pseudo-legal move; false, with the position unchanged, when it leaves the king attacked.
bool PlayLegal(Move move, int side, int ply, Snapshot& snapshot) {
  snapshot = TakeSnapshot();
  searchBoard.epSquare[ply] = MakeMove(move, side);
  if (!IsInCheck(side)) return true;
  UnmakeMove(move, side);
  RestoreSnapshot(snapshot);
  return false;
}

void TakeBack(Move move, int side, const Snapshot& snapshot) {
  UnmakeMove(move, side);
  RestoreSnapshot(snapshot);
}

// A pass: the tables are kept per side to move, so the key stays; a lock of 0 ends the
// repetition scan.
void PlayNullMove(int ply) {
  HistoryRecord& record = pos.gameHistory[++pos.gamePly];
  record.move = NULL_MOVE_CODE;
  record.lock = 0;
  searchBoard.epSquare[ply] = 0;
  search.moveListStart[ply + 1] = search.moveListStart[ply];
  tree.played[ply] = PlyMove{NO_PIECE, 0};
}

// Moves the counter towards the bonus's sign, the less the nearer it is to the bound already.
template <typename Counter>
void AddBonus(Counter& counter, int bonus) {
  counter = Counter(counter + bonus - counter * std::abs(bonus) / HISTORY_MAX);
}

void AddHistory(int side, const FollowUps& followUps, Move move, int bonus) {
  const int piece = pos.pieceAt[MoveFrom(move)];
  const int to = MoveTo(move);
  AddBonus(tree.history[side][move & 4095], bonus);
  AddBonus((*followUps.afterReply)[piece][to], bonus);
  AddBonus((*followUps.afterOwn)[piece][to], bonus);
}

// A quiet move refuted the position: it becomes a killer and the counter to the last move, and
// gains in history while the quiet moves tried before it lose.
void RewardQuiet(int side, int ply, int depth, Move move, const Move* tried, int triedCount) {
  Move* killer = tree.killers[ply];
  if (killer[0] != move) {
    killer[1] = killer[0];
    killer[0] = move;
  }
  tree.counterMoves[side][PreviousMove() & 4095] = move;
  const int bonus = std::min(32 * depth * depth, 1600);
  const FollowUps followUps = FollowUpsAt(side, ply);
  AddHistory(side, followUps, move, bonus);
  for (int i = 0; i < triedCount; i++)
    if (tried[i] != move) AddHistory(side, followUps, tried[i], -bonus);
}

// Stores the result of a node: a lower bound above beta, both bounds for an exact score, an upper
// bound below alpha.
void StoreResult(int side, int ply, int depth, int best, int alphaStart, int beta, Move bestMove, Move tableMove) {
  if (best >= beta) {
    StoreTrans(side, best, depth, beta, bestMove, ply);
  } else if (best > alphaStart && bestMove != NO_MOVE) {
    StoreTrans(side, best, depth, best + 1, bestMove, ply);
    StoreTrans(side, best, depth, best, bestMove, ply);
  } else {
    StoreTrans(side, best, depth, best + 1, tableMove, ply);
  }
}

// What every node does first: it counts itself, then ends at once (true, with its score in `eval`)
// when the search must stop, the game is drawn by rule, the tables answer or the line has reached
// the deepest ply; otherwise `eval` and `inCheck` are the node's static evaluation.
bool EndsOnEntry(int side, int ply, int& eval, int& inCheck) {
  search.nodeCount++;
  if (ply > search.selDepth) search.selDepth = ply;
  eval = 0;
  if (ModernMustStop()) {
    tree.aborted = true;
    return true;
  }
  if (IsDrawByRule(ply)) return true;
  eval = Evaluate(side, ply, inCheck);
  return evaluation.tablebaseHit || ply >= MAX_PLY - 1;
}

int Quiescence(int side, int ply, int alpha, int beta) {
  int inCheck = 0;
  int eval = 0;
  if (EndsOnEntry(side, ply, eval, inCheck)) return eval;

  TransProbe probe = EMPTY_PROBE;
  const Move tableMove = ProbeTrans(side, probe, ply) ? probe.move : NO_MOVE;
  if (beta - alpha == 1) {
    if (probe.lowerDepth >= 0 && probe.lower >= beta) return probe.lower;
    if (probe.upperDepth >= 0 && probe.upper <= alpha) return probe.upper;
  }

  const int alphaStart = alpha;
  int best = ply - MATE_SCORE;
  if (!inCheck) {
    best = eval;
    if (best >= beta) return best;
    if (best > alpha) alpha = best;
  }
  MoveEntry* list = searchBoard.moveStack + search.moveListStart[ply];
  const int entries = GenerateMoves(list, side, inCheck, searchBoard.epSquare[ply - 1]);
  search.moveListStart[ply + 1] = search.moveListStart[ply] + entries;
  const int count = entries - 1;
  ScoreMoves(list, count, side, ply, tableMove);

  Move bestMove = NO_MOVE;
  int legal = 0;
  for (int next = 0; next < count; next++) {
    const MoveEntry entry = PickNext(list, next, count);
    const Move move = entry.move;
    if (!inCheck) {
      // The rest lose material.
      if (entry.score < GOOD_CAPTURE_SCORE) break;
      if (!IsPromotion(move) && eval + pieceValue[CapturedKind(move)] + 180 <= alpha) continue;
    }
    const PlyMove played = MoveAtPly(move);
    Snapshot snapshot;
    if (!PlayLegal(move, side, ply, snapshot)) continue;
    tree.played[ply] = played;
    legal++;
    const int value = -Quiescence(side ^ 1, ply + 1, -beta, -alpha);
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
  if (inCheck && legal == 0) return ply - MATE_SCORE;
  StoreResult(side, ply, 0, best, alphaStart, beta, bestMove, tableMove);
  return best;
}

int Search(int side, int ply, int alpha, int beta, int depth, bool cutNode) {
  if (depth <= 0) return Quiescence(side, ply, alpha, beta);
  const bool pvNode = beta - alpha > 1;
  int inCheck = 0;
  int eval = 0;
  if (EndsOnEntry(side, ply, eval, inCheck)) return eval;
  // No line from here mates sooner than a mate already found nearer the root.
  alpha = std::max(alpha, ply - MATE_SCORE);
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
    const SyzygyAnswer table = ProbeSyzygy(side, ply, depth, searchBoard.epSquare[ply - 1]);
    if (table.bound == TABLE_EXACT || (table.bound == TABLE_LOWER && table.score >= beta) ||
        (table.bound == TABLE_UPPER && table.score <= alpha))
      return table.score;
  }

  tree.staticEval[ply] = inCheck ? -INFINITE_SCORE : eval;
  const bool improving = !inCheck && ply >= 3 && eval > tree.staticEval[ply - 2];
  tree.killers[ply + 1][0] = tree.killers[ply + 1][1] = NO_MOVE;
  if (inCheck && ply < 2 * progress.iterationDepth) depth++;

  if (!pvNode && !inCheck) {
    // Far enough above beta that a shallow search would not bring it back.
    if (depth <= 7 && eval - 80 * (depth - improving) >= beta && eval < MATE_BOUND) return eval;
    if (depth >= 3 && eval >= beta && PreviousMove() != NULL_MOVE_CODE && HasPieces(side) && options.nullMove) {
      const int reduction = 3 + depth / 4 + std::min(3, (eval - beta) / 200);
      PlayNullMove(ply);
      const int value = -Search(side ^ 1, ply + 1, -beta, -beta + 1, depth - reduction, !cutNode);
      pos.gamePly--;
      if (tree.aborted) return 0;
      if (value >= beta) return value >= MATE_BOUND ? beta : value;
    }
  }
  // Without a table move the ordering is poor: a shallower search finds one for the next time.
  if (depth >= 4 && tableMove == NO_MOVE && (pvNode || cutNode)) depth--;

  MoveEntry* list = searchBoard.moveStack + search.moveListStart[ply];
  const int entries = GenerateMoves(list, side, 1, searchBoard.epSquare[ply - 1]);
  search.moveListStart[ply + 1] = search.moveListStart[ply] + entries;
  const int count = entries - 1;
  ScoreMoves(list, count, side, ply, tableMove);

  const int alphaStart = alpha;
  const int lateMoveCount = (3 + depth * depth) / (improving ? 1 : 2);
  const bool futile = !inCheck && depth <= 6 && eval + 100 + 90 * depth <= alpha;
  int best = -INFINITE_SCORE;
  Move bestMove = NO_MOVE;
  Move quietsTried[MAX_QUIETS_TRIED];
  int quietCount = 0;
  int legal = 0;
  bool skipQuiets = false;
  // With workers every process marks the nodes it searches; a worker puts off the children another
  // process is in, so that the workers spread over the tree.
  const bool marks = depth >= BUSY_MARK_DEPTH && AttachedWorkers() > 0;
  if (marks) MarkBusy(side, true);
  const bool defers = marks && depth > BUSY_MARK_DEPTH && !context.isMaster;
  MoveEntry deferred[MAX_DEFERRED];
  int deferredCount = 0;
  for (int next = 0; next < count + deferredCount; next++) {
    const MoveEntry entry = next < count ? PickNext(list, next, count) : deferred[next - count];
    const Move move = entry.move;
    const bool quiet = move < FIRST_LOUD_MOVE;
    if (quiet && skipQuiets) continue;
    const bool prunable = best > -MATE_BOUND && HasPieces(side);
    if (prunable) {
      if (quiet) {
        if (!inCheck && legal >= lateMoveCount) {
          skipQuiets = true;
          continue;
        }
        if (depth <= 8 && StaticExchange(move, side) < -25 * depth * depth) continue;
      } else if (depth <= 6 && entry.score < GOOD_CAPTURE_SCORE && StaticExchange(move, side) < -90 * depth) {
        continue;
      }
    }
    const PlyMove played = MoveAtPly(move);
    Snapshot snapshot;
    if (!PlayLegal(move, side, ply, snapshot)) continue;
    if (defers && legal > 0 && next < count && deferredCount < MAX_DEFERRED && IsBusy(side ^ 1)) {
      TakeBack(move, side, snapshot);
      deferred[deferredCount++] = entry;
      continue;
    }
    tree.played[ply] = played;
    legal++;
    const bool givesCheck = IsInCheck(side ^ 1);
    if (prunable && quiet && futile && !givesCheck) {
      TakeBack(move, side, snapshot);
      continue;
    }
    const int newDepth = depth - 1;
    int value;
    if (legal == 1) {
      value = -Search(side ^ 1, ply + 1, -beta, -alpha, newDepth, !pvNode && !cutNode);
    } else {
      int reduction = 0;
      if (depth >= 3 && legal > 1 + pvNode && (quiet || entry.score < GOOD_CAPTURE_SCORE)) {
        reduction = tree.reductions[Capped(depth)][Capped(legal)] + !pvNode + !improving + cutNode;
        if (quiet) reduction -= entry.score >= COUNTER_MOVE_SCORE ? 1 : entry.score / 8000;
        if (givesCheck || inCheck) reduction--;
        reduction = std::clamp(reduction, 0, newDepth - 1);
      }
      value = -Search(side ^ 1, ply + 1, -alpha - 1, -alpha, newDepth - reduction, true);
      if (value > alpha && reduction > 0 && !tree.aborted)
        value = -Search(side ^ 1, ply + 1, -alpha - 1, -alpha, newDepth, !cutNode);
      if (value > alpha && value < beta && !tree.aborted)
        value = -Search(side ^ 1, ply + 1, -beta, -alpha, newDepth, false);
    }
    TakeBack(move, side, snapshot);
    if (tree.aborted) break;
    if (value > best) {
      best = value;
      if (value > alpha) {
        bestMove = move;
        if (value >= beta) {
          if (quiet) RewardQuiet(side, ply, depth, move, quietsTried, quietCount);
          break;
        }
        alpha = value;
      }
    }
    if (quiet && quietCount < MAX_QUIETS_TRIED) quietsTried[quietCount++] = move;
  }
  if (marks) MarkBusy(side, false);
  if (tree.aborted) return 0;
  if (legal == 0) return inCheck ? ply - MATE_SCORE : 0;
  StoreResult(side, ply, depth, best, alphaStart, beta, bestMove, tableMove);
  return best;
}

void AnnounceRootMove(Move move, int side, int number) {
  if (TickCountMs() - modernClock.startMs < 3000) return;
  SendLine("info currmove %s currmovenumber %d", MoveToText(move, side), number);
}

// A root move that raised alpha leads the moves of its line, the others keep their order.
void MoveToFront(int index, int first) {
  const MoveEntry found = tree.rootMoves[index];
  for (int i = index; i > first; i--) tree.rootMoves[i] = tree.rootMoves[i - 1];
  tree.rootMoves[first] = found;
}

// The root of one line: the moves before `first` lead the lines already shown.
int SearchRoot(int side, int alpha, int beta, int depth, int first) {
  search.nodeCount++;
  int best = -INFINITE_SCORE;
  for (int i = first; i < tree.rootCount; i++) {
    const Move move = tree.rootMoves[i].move;
    tree.played[1] = MoveAtPly(move);
    const Snapshot snapshot = TakeSnapshot();
    searchBoard.epSquare[1] = MakeMove(move, side);
    AnnounceRootMove(move, side, i + 1);
    const int newDepth = depth - 1;
    int value;
    if (i == first) {
      value = -Search(side ^ 1, 2, -beta, -alpha, newDepth, false);
    } else {
      const bool reducible = depth >= 3 && i >= first + 3 && move < FIRST_LOUD_MOVE && !IsInCheck(side ^ 1);
      const int reduction =
          reducible ? std::clamp(tree.reductions[Capped(depth)][Capped(i - first + 1)] - 1, 0, newDepth - 1) : 0;
      value = -Search(side ^ 1, 2, -alpha - 1, -alpha, newDepth - reduction, true);
      if (value > alpha && reduction > 0 && !tree.aborted)
        value = -Search(side ^ 1, 2, -alpha - 1, -alpha, newDepth, false);
      if (value > alpha && value < beta && !tree.aborted) value = -Search(side ^ 1, 2, -beta, -alpha, newDepth, false);
    }
    TakeBack(move, side, snapshot);
    if (tree.aborted) break;
    best = std::max(best, value);
    if (value <= alpha) continue;
    tree.rootMoves[i].score = value;
    MoveToFront(i, first);
    if (first == 0 && i != first) tree.bestMoveChanges++;
    // The line shown starts with this move: the walk of the table follows lower bounds.
    StoreTrans(side, value, depth, value, move, 1);
    ReportRootMove(move, side, value);
    if (value >= beta) break;
    alpha = value;
  }
  return best;
}

int AspirationSearch(int side, int depth, int first, int guess) {
  int delta = ASPIRATION_DELTA;
  int alpha = -INFINITE_SCORE;
  int beta = INFINITE_SCORE;
  if (depth >= 5 && std::abs(guess) < MATE_BOUND) {
    alpha = guess - delta;
    beta = guess + delta;
  }
  for (;;) {
    const int value = SearchRoot(side, alpha, beta, depth, first);
    if (tree.aborted) return value;
    if (value <= alpha) {
      ReportBound(value, FAIL_LOW);
      beta = (alpha + beta) / 2;
      alpha = std::max(value - delta, -INFINITE_SCORE);
    } else if (value >= beta) {
      ReportBound(value, FAIL_HIGH);
      beta = std::min(value + delta, INFINITE_SCORE);
    } else {
      return value;
    }
    delta += delta / 2;
  }
}

// How much longer than usual the next iteration may be started: longer while the best move
// changes or the score falls below the last search's, shorter once the move has held a while.
double Unsettled(int stableIterations, int score) {
  double factor = 1 + 0.5 * tree.bestMoveChanges;
  if (stableIterations >= 4) factor *= 0.7;
  const int fall = root.previousScore - score;
  if (fall > 20) factor *= fall > 60 ? 1.6 : 1.3;
  return std::min(factor, 3.0);
}

int ListRootMoves(int side, int rootEp) {
  Move legal[MAX_LEGAL_MOVES];
  const int count = ListLegalMoves(side, rootEp, legal);
  tree.rootCount = 0;
  for (int i = 0; i < count; i++)
    if (SearchMovesAllow(legal[i], side)) tree.rootMoves[tree.rootCount++] = MoveEntry{legal[i], -INFINITE_SCORE};
  return tree.rootCount;
}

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

// The master plays a worker's move when a worker has found a root move at a greater depth than
// the master's last iteration, worth at least the master's score: the root's entry in the table
// then holds that move and its lower bound. It is reported as the master's own lines are.
void TakeDeeperWorkerMove(int side, int score) {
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

void PrepareTree() {
  if (tree.reductions[2][2] == 0) BuildReductions();
  // What the last search learnt still counts, half as much.
  for (auto& sideHistory : tree.history)
    for (int32_t& counter : sideHistory) counter /= 2;
  int16_t* followUp = &tree.followUps[0][0][0][0][0];
  for (size_t i = 0; i < sizeof tree.followUps / sizeof *followUp; i++) followUp[i] /= 2;
  tree.played[0] = PlyMove{NO_PIECE, 0};
  // The root's static score, which the nodes two plies below compare theirs with.
  tree.staticEval[1] = progress.rootScore;
  for (auto& killer : tree.killers) killer[0] = killer[1] = NO_MOVE;
  tree.bestMoveChanges = 0;
  tree.aborted = false;
  progress.rootFirst = 0;
  search.moveListStart[2] = search.moveListStart[1];
}

}  // namespace

void ModernIterations(double startMs, int rootEp) {
  const int side = pos.rootSide;
  const int rootCount = ListRootMoves(side, rootEp);
  if (rootCount == 0) return;
  PrepareTree();
  StartModernClock(startMs, rootCount);
  const int lines = std::min(options.multiPv, rootCount);
  // "go mate" searches until it finds the mate: the pruning may need more than its plies.
  const int lastDepth = context.isMaster && limits.mateDepth == 0 ? timing.maxDepth : MAX_DEPTH_LIMIT;
  int score = progress.rootScore;
  int stableIterations = 0;
  Move lastBest = NO_MOVE;
  for (int depth = 1; depth <= lastDepth; depth++) {
    if (depth == 6 && !limits.ponder && RootInTablebases(side, rootEp)) break;
    if (WorkerSkips(depth)) continue;
    progress.iterationDepth = depth;
    StartIterationReports();
    SendLine("info depth %d", depth);
    for (int line = 0; line < lines && !tree.aborted; line++) {
      root.lineIndex = line + 1;
      StartLineReport();
      const int guess = depth == 1 ? progress.rootScore : tree.rootMoves[line].score;
      const int value = AspirationSearch(side, depth, line, guess);
      // A line that was cut short shows what it found.
      SendLineReport();
      if (line == 0 && !tree.aborted) score = value;
    }
    if (tree.aborted) break;
    progress.rootScore = root.currentScore = score;
    stableIterations = tree.rootMoves[0].move == lastBest ? stableIterations + 1 : 0;
    lastBest = tree.rootMoves[0].move;
    if (limits.mateDepth > 0 && score >= MATE_SCORE - limits.mateDepth - 1) break;
    if (context.isMaster && !limits.ponder && !ModernNextIteration(Unsettled(stableIterations, score))) break;
    tree.bestMoveChanges /= 2;
  }
  if (options.multiPv > 1)
    MakeShownLinesDistinct(lines);
  else if (context.isMaster && AttachedWorkers() > 0)
    TakeDeeperWorkerMove(side, score);
  root.previousScore = root.currentScore;
}
