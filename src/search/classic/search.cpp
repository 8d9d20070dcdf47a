#include "search/classic/search.h"

#include <bit>

#include "base/options.h"
#include "board/attack.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/position.h"
#include "eval/attackmap.h"
#include "eval/evalcache.h"
#include "eval/evaluate.h"
#include "search/classic/ordering.h"
#include "search/classic/splitpoints.h"
#include "search/classic/stopcheck.h"
#include "search/draw.h"
#include "search/nullmove.h"
#include "search/report.h"
#include "search/rootmoves.h"
#include "search/searchstate.h"
#include "search/strength.h"
#include "search/transtable.h"
#include "tablebase/syzygy.h"
#include "workers/statistics.h"

namespace {

// The search's numbers.
constexpr int WELL_DEFENDED_CHECK = 3;    // a check on a square of this many defenders is not extended
constexpr int FEW_ESCAPES = 2;            // a king with fewer ways out, in a check barely defended, gets a ply more
constexpr int FUTILE_MIN_ITERATION = 3;   // depth-one futility from this iteration on
constexpr int FUTILITY_MARGIN = 100;      // a depth-one node this far above the root's score goes to quiescence
constexpr int NULL_MOVE_DEPTH_SLACK = 2;  // a table bound below beta forbids the null move unless more plies shallower
constexpr int NULL_MOVE_KING_DISTANCE = 2;    // kings this close: no null move
constexpr int NULL_MOVE_KING_TEST_DEPTH = 3;  // from this depth a boxed-in king forbids the null move
constexpr int NULL_MOVE_DEEP = 6;             // from this depth the null move is reduced more
constexpr int NULL_MOVE_REDUCTION = 3;        // plies a null move takes off, below NULL_MOVE_DEEP
constexpr int NULL_MOVE_DEEP_REDUCTION = 4;   // and from it on
constexpr int ANNOUNCE_AFTER_DEPTH = 5;       // "info currmove" from the iteration after this depth on
constexpr int HASH_SEARCH_DEPTH = 3;          // deeper nodes without a table move first search shallower for one
constexpr int HASH_SEARCH_REDUCTION = 3;      // that many plies shallower
constexpr int LATE_MOVE_SHARE = 4;            // a move is late once more than a 4th of the list is tried
constexpr int LATE_MOVE_MIN_TRIED = 5;        // and at least this many
constexpr int LATE_MOVE_REDUCTION = 3;        // plies a late move is searched shallower first
// A quiescence search that runs past its limit cuts every quiescence search of the rest of the
// search short: each takes the static score below its first node. The limit is 16384 nodes up to
// the fifth iteration and doubles every two from there: the largest quiescence searches of the
// bench positions grow some 1.6 times every two plies (2483 nodes to depth 8, 5670 to depth 12,
// 8932 to depth 14), so the limit stays 25 times and more above them. A board crowded with queens
// runs past it in the first iterations, where one quiescence search can run to millions of nodes
// and the root's null-window passes, a few centipawns apart, search it again and again.
constexpr int64_t QUIESCENCE_NODE_LIMIT = 16384;
constexpr int QUIESCENCE_LIMIT_FLAT_DEPTH = 5;
constexpr int QUIESCENCE_LIMIT_MAX_SHIFT = 40;

int64_t QuiescenceNodeLimit() {
  const int beyond = progress.iterationDepth - QUIESCENCE_LIMIT_FLAT_DEPTH + 1;
  const int shift = beyond > 0 ? beyond / 2 : 0;
  return QUIESCENCE_NODE_LIMIT << (shift < QUIESCENCE_LIMIT_MAX_SHIFT ? shift : QUIESCENCE_LIMIT_MAX_SHIFT);
}

int currMoveNumber;
// The index words after the moves of the list just generated, read at once for the prefetch.
uint32_t childIndices[MAX_LIST_ENTRIES];

// The table bucket and the cache entry of a position lie anywhere in tables far larger than the
// processor's caches: loading them starts before the position is searched, so that the probes
// find them at hand. Buckets are packed without regard to cache lines, so one may straddle two of
// them. Always inlined: the compiler takes a function that only prefetches for one without effect
// and drops its calls. The tables must be mapped.
[[gnu::always_inline]] inline void PrefetchMappedEntries(int side, uint32_t index) {
  const uint32_t bucketNumber = BucketNumber(index);
  const char* bucket = reinterpret_cast<const char*>(&transTables.transTable[side][bucketNumber]);
  __builtin_prefetch(bucket);
  __builtin_prefetch(bucket + sizeof(TransBucket) - 1);
  __builtin_prefetch(&evalCaches.evalCache[side][CacheEntryNumber(index)]);
}

[[gnu::always_inline]] inline void PrefetchEntries(int side, uint32_t index) {
  if (transTables.transBuckets != 0) PrefetchMappedEntries(side, index);
}

bool RootSkips(Move move, int side) {
  if (!SearchMovesAllow(move, side)) return true;
  return RootLineCount() > 1 && root.excludedMoves[0] && ListHasWord(root.excludedMoves, MoveToText(move, side));
}

// Escapes of a side in check: empty squares next to its king that the opponent does not attack,
// and undefended enemy pieces there, counted on from the attackers of the checking square.
int EscapeCount(int side, int count) {
  const int opponent = side ^ 1;
  const SquareSet attacked = AttackedSquares(opponent);
  const int king = pos.pieceSquare[side][0];
  const uint8_t* next = NextRay[KING_BLOCK][king];
  for (int square = next[king]; square != king && count < FEW_ESCAPES; square = next[square]) {
    if (attacked & SquareBit(square)) continue;
    if (pos.colourAt[square] == NO_COLOUR || pos.colourAt[square] == opponent) count++;
  }
  return count;
}

// A side in check searches one ply deeper, less when the check is easily met, more when the
// king has few ways out.
int ExtendForCheck(int side, int ply, int depth) {
  depth += 1;
  search.checkExtended[ply] = 2;
  const int checkSquare = ArrivalSquare(pos.gameHistory[pos.gamePly].move, side ^ 1);
  const int defenders = std::popcount(AttackersOf(checkSquare, side, OccupiedSquares()));
  if (defenders >= WELL_DEFENDED_CHECK) return depth - 1;
  if (defenders <= 1 && EscapeCount(side, defenders) < FEW_ESCAPES && ply < 2 * progress.iterationDepth) depth += 1;
  return depth;
}

bool FutileAtDepthOne(int side, int ply, int depth, int inQuiescence, int inCheck) {
  if (depth != 1 || inQuiescence || progress.rootFirst || search.checkExtended[ply] || inCheck ||
      progress.iterationDepth < FUTILE_MIN_ITERATION)
    return false;
  if (PiecesOf(pos.materialKey[WHITE]) == 0 || PiecesOf(pos.materialKey[BLACK]) == 0) return false;
  const int reference = side == pos.rootSide ? progress.rootScore : -progress.rootScore;
  return search.staticEval[ply] >= reference + FUTILITY_MARGIN;
}

// Read from the board: the material key's queen bits are also set by four rooks.
bool HasQueen(int side) { return pos.kindSquares[side][QUEEN] != 0; }

// Whether a quiescence node searches every move: while the side is in check at each of its turns
// since the quiescence began, or while it keeps giving check with two different pieces.
bool QuiescenceSearchesAll(int side, int ply, int inCheck) {
  const int start = search.qsStartPly;
  if (inCheck) {
    if (ply - 3 < start) return true;
    for (int earlier = ply - 2; earlier > start; earlier -= 2)
      if (searchBoard.checkerAt[earlier] == 0) return false;
    return true;
  }
  // The ply tests first: below ply 3, checkerAt[ply - 3] lies outside the array.
  return ply > 4 && ply < start + 5 && searchBoard.checkerAt[ply - 1] && searchBoard.checkerAt[ply - 3] &&
         searchBoard.checkerAt[ply - 1] != searchBoard.checkerAt[ply - 3] && HasQueen(side);
}

bool NullMoveAllowed(int side, int ply, int beta, int depth, int inCheck, const TransProbe& probe) {
  if (depth <= 1 || inCheck || progress.rootFirst || search.staticEval[ply] < beta) return false;
  if (!(probe.upperDepth + NULL_MOVE_DEPTH_SLACK < depth || probe.upper >= beta)) return false;
  if ((pos.materialKey[side] & PIECE_PART) <= ONE_KNIGHT || PiecesOf(pos.materialKey[WHITE]) == 0 ||
      PiecesOf(pos.materialKey[BLACK]) == 0)
    return false;
  if (ply <= 1 || !options.nullMove) return false;
  if (kingDistance[pos.pieceSquare[WHITE][0]][pos.pieceSquare[BLACK][0]] <= NULL_MOVE_KING_DISTANCE) return false;
  if (depth < NULL_MOVE_KING_TEST_DEPTH) return true;
  // A king boxed in by attacked squares may be mated once it passes.
  return KingZoneCount(side, 1) <= 1 || KingZoneCount(side, 0) > 0;
}

int TryNullMove(int side, int ply, int beta, int depth) {
  PlayNullMove(ply);
  PrefetchEntries(side ^ 1, pos.hashKey.index);
  const int reduction = depth >= NULL_MOVE_DEEP ? NULL_MOVE_DEEP_REDUCTION : NULL_MOVE_REDUCTION;
  const int value = -SearchNode(side ^ 1, ply + 1, 1 - beta, depth - reduction, 0);
  TakeBackNullMove();
  return value;
}

// The picker's next move, then the moves put off because a worker was searching them.
Move NextOrDeferred(MoveEntry* list, int ply, const Move* deferred, int deferredCount, int& deferredNext) {
  const Move move = NextMove(list, ply);
  if (move != NO_MOVE || deferredNext == deferredCount) return move;
  return deferred[deferredNext++];
}

void AnnounceRootMove(Move move, int side) {
  if (progress.iterationDepth <= ANNOUNCE_AFTER_DEPTH || !(root.allCurrMoves || currMoveNumber == 1)) return;
  if (IsInCheck(side)) {
    currMoveNumber--;
    return;
  }
  ReportCurrentMove(move, side, currMoveNumber);
}

// SearchMadeMove's body, inline in the node's loop: a call less for every move.
[[gnu::always_inline]] inline int SearchMove(int side, int ply, int beta, int depth, int inQuiescence, int tried,
                                             int entries, int best) {
  const int opponent = side ^ 1;
  const bool late = LATE_MOVE_SHARE * tried > entries && tried >= LATE_MOVE_MIN_TRIED &&
                    (!options.materialOnly || (best != 0 && beta != 0));
  if (!late) return -SearchNode(opponent, ply + 1, 1 - beta, depth - 1, inQuiescence);
  const int value = -SearchNode(opponent, ply + 1, 1 - beta, depth - LATE_MOVE_REDUCTION, inQuiescence);
  if (value == -ILLEGAL_SCORE || value <= best) return value;
  return -SearchNode(opponent, ply + 1, 1 - beta, depth - 1, inQuiescence);
}

}  // namespace

int SearchMadeMove(int side, int ply, int beta, int depth, int inQuiescence, int tried, int entries, int best) {
  return SearchMove(side, ply, beta, depth, inQuiescence, tried, entries, best);
}

int SearchNode(int side, int ply, int beta, int depth, int inQuiescence) {
  const int opponent = side ^ 1;
  int q = inQuiescence;
  search.nodeCount++;
  // The root has its fallback move from the start, so any node, quiescence too, may end the search.
  if (ShouldStop()) return ABORT_SCORE;
  if (ply > search.selDepth) search.selDepth = ply;

  int inCheck = 0;
  const int score = Evaluate(side, ply, inCheck);
  search.staticEval[ply] = score;
  if (ply >= MAX_PLY || score == ILLEGAL_SCORE) return score;
  if (q && (search.qsCutShort || search.nodeCount - search.qsStartNodes > QuiescenceNodeLimit())) {
    search.qsCutShort = 1;
    return score;
  }
  if (evaluation.tablebaseHit && ply > 1) return score;

  if (IsDrawByRule(ply)) return 0;

  search.checkExtended[ply] = 0;
  if (!q && inCheck) depth = ExtendForCheck(side, ply, depth);
  if (FutileAtDepthOne(side, ply, depth, q, inCheck)) depth = 0;

  ordering.hashMove[ply] = NO_MOVE;
  TransProbe probe = EMPTY_PROBE;
  if (ProbeTrans(side, probe, ply)) ordering.hashMove[ply] = probe.move;
  // The master searches the root's children in full for the lines it reports; a worker reports
  // nothing and takes what the table answers from ply 2 on.
  if (ply > (context.isMaster ? 2 : 1)) {
    if (probe.upperDepth >= depth && probe.upper < beta) return probe.upper;
    if (probe.lowerDepth >= depth && probe.lower >= beta) return probe.lower;
  }

  // After the transposition cut-offs, which cost less than a probe of the tables.
  SyzygyAnswer table{0, NO_TABLE_ANSWER};
  if (options.syzygyMen > 0 && ply > 1) {
    table = ProbeSyzygy(side, ply, depth, searchBoard.epSquare[ply - 1]);
    if (table.bound == TABLE_EXACT || (table.bound == TABLE_LOWER && table.score >= beta) ||
        (table.bound == TABLE_UPPER && table.score < beta))
      return table.score;
  }

  if (depth > HASH_SEARCH_DEPTH && ordering.hashMove[ply] == NO_MOVE) {
    SearchNode(side, ply, beta, depth - HASH_SEARCH_REDUCTION, 0);
    if (ProbeTrans(side, probe, ply)) ordering.hashMove[ply] = probe.move;
  }

  ordering.pickPhase[ply] = HASH_PHASE;

  if (!q && depth < 1) {
    q = 1;
    search.qsStartPly = ply;
    search.qsStartNodes = search.nodeCount;
  }
  const bool full = !q || QuiescenceSearchesAll(side, ply, inCheck);
  if (!full && search.staticEval[ply] >= beta) return search.staticEval[ply];

  if (q && ordering.hashMove[ply] < FIRST_LOUD_MOVE) ordering.hashMove[ply] = NO_MOVE;
  ordering.killers[ply].count1 = ordering.killers[ply].count2 = 0;
  Move nodeBestMove = ordering.hashMove[ply];
  // The root never stores or reports a move that it may not search.
  if (ply == 1 && nodeBestMove != NO_MOVE && RootSkips(nodeBestMove, side)) nodeBestMove = NO_MOVE;

  if (!q && NullMoveAllowed(side, ply, beta, depth, inCheck, probe)) {
    const int value = TryNullMove(side, ply, beta, depth);
    if (value != -ILLEGAL_SCORE && value >= beta) return value;
  }

  int best = full ? ply - MATE_SCORE : search.staticEval[ply];
  // A table win below beta is still a floor: only a mate can beat it.
  if (table.bound == TABLE_LOWER && table.score > best) best = table.score;
  int noLegalMove = full && !inCheck ? 1 : 0;
  MoveEntry* list = searchBoard.moveStack + search.moveListStart[ply];
  const int entries = GenerateIndexedMoves(list, childIndices, side, full, searchBoard.epSquare[ply - 1]);
  if (entries == 1) return noLegalMove ? 0 : best;
  search.moveListStart[ply + 1] = search.moveListStart[ply] + entries;
  // All at once: the loads of the positions after the moves overlap.
  if (transTables.transBuckets != 0)
    for (int i = 0; i < entries - 1; i++) PrefetchMappedEntries(opponent, childIndices[i]);

  if (ply == 1) currMoveNumber = 0;
  // With no worker to read them, the master's first plies are not published.
  const bool shared = ply <= SPLIT_PLIES && context.isMaster && AttachedWorkers() > 0;
  if (shared) PublishSplit(ply, list, entries, depth, beta, ply == 1 ? RootSkips : nullptr);
  int tried = 0;
  Move deferred[MAX_DEFERRED];
  int deferredCount = 0;
  int deferredNext = 0;
  for (Move move;
       best < beta && (move = NextOrDeferred(list, ply, deferred, deferredCount, deferredNext)) != NO_MOVE;) {
    if (ply == 1) {
      if (RootSkips(move, side)) continue;
      currMoveNumber++;
    }
    tried++;
    const Snapshot snapshot = TakeSnapshot();
    searchBoard.epSquare[ply] = MakeMove(move, side);
    const bool illegal = inCheck && IsInCheck(side);
    // The master puts off a move of a shared node that a worker is searching: its bounds are in
    // the table by the time the master comes back to it.
    const bool defer = !illegal && shared && tried > 1 && deferredNext == 0 && deferredCount < MAX_DEFERRED &&
                       SplitMoveInProgress(ply, move);
    if (illegal || defer) {
      UnmakeMove(move, side);
      RestoreSnapshot(snapshot);
      if (ply == 1) currMoveNumber--;
      if (defer) {
        deferred[deferredCount++] = move;
        tried--;
      }
      continue;
    }
    if (ply == 1) AnnounceRootMove(move, side);

    // The workers count a move's place in the master's order, which puts-off do not change.
    const int rank = shared ? NoteSplitMove(ply, move, best, tried) : tried;
    const int value = SearchMove(side, ply, beta, depth, q, rank, entries, best);
    UnmakeMove(move, side);
    RestoreSnapshot(snapshot);

    if (value != -ILLEGAL_SCORE) {
      noLegalMove = 0;
      if (value > best) {
        best = value;
        nodeBestMove = move;
      }
    }
    progress.rootFirst = 0;
  }
  if (noLegalMove) best = 0;
  // A table loss above beta is a ceiling: the search cannot find more than it.
  if (table.bound == TABLE_UPPER && best > table.score) best = table.score;

  if (ShouldStop()) return ABORT_SCORE;

  if (nodeBestMove != NO_MOVE) {
    if (nodeBestMove < FIRST_LOUD_MOVE && depth > 0) {
      UpdateHistory(nodeBestMove, depth);
      UpdateKillers(ply, nodeBestMove);
    }
    StoreTrans(side, best, q ? 0 : depth, beta, nodeBestMove, ply);
    if (ply == 1 && best >= beta) ReportRootMove(nodeBestMove, side, best);
  }
  return best;
}
