#include "search/classic/splitpoints.h"

#include <type_traits>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movestack.h"
#include "board/position.h"
#include "eval/evalstate.h"
#include "eval/evaluate.h"
#include "search/classic/ordering.h"
#include "search/classic/search.h"
#include "search/inputpoll.h"
#include "search/clockplan.h"
#include "search/searchstate.h"
#include "search/transtable.h"

SplitFollow splitFollow;

namespace {

SplitPoint& followed = splitFollow.point;

static_assert(SPLIT_PLIES * sizeof(SplitPoint) <= SEARCH_SHARE_BYTES, "the shared nodes fit the search's share");

// Below this depth a node of the plies after the root is too small to share.
constexpr int SHARED_NODE_DEPTH = 3;

template <typename T>
T Load(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}
template <typename T>
void Store(T& field, std::type_identity_t<T> value) {
  __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}
// Sets the field to value when it still holds expected; false when another process changed it.
template <typename T>
bool CompareExchange(T& field, std::type_identity_t<T> expected, std::type_identity_t<T> value) {
  return __atomic_compare_exchange_n(&field, &expected, value, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

SplitPoint& PointOf(int ply) { return SplitPoints()[ply - 1]; }

// The moves of the node's published order, within the record's bound (what a worker reads may be
// torn).
int OrderLength(const SplitPoint& point) {
  return point.moveCount < SPLIT_ORDER_MAX ? point.moveCount : SPLIT_ORDER_MAX;
}

// Whether the master has left one of the nodes above the copy's since it was published.
bool LeftAbove(const SplitPoint& copy) {
  for (int above = 0; above < copy.ply - 1; above++)
    if (Load(SplitPoints()[above].number) != copy.parentNumbers[above]) return true;
  return false;
}

// The index of a move in the published order of the node, -1 when the order leaves it out.
int IndexOf(const SplitPoint& point, Move move) {
  for (int index = 0; index < point.moveCount; index++)
    if (point.moves[index] == move) return index;
  return -1;
}

// A worker's copy of the master's node of that ply; false while the master writes it, when it
// belongs to another search than this worker's, or when the master has left a node above it.
bool ReadPoint(int ply, SplitPoint& copy) {
  const SplitPoint& point = PointOf(ply);
  const int32_t number = Load(point.number);
  if (number & 1) return false;
  copy.searchId = point.searchId;
  copy.ply = ply;
  for (int above = 0; above < ply - 1; above++) {
    copy.parentNumbers[above] = point.parentNumbers[above];
    copy.path[above] = point.path[above];
  }
  copy.depth = point.depth;
  copy.beta = point.beta;
  copy.rootScore = point.rootScore;
  copy.passScore = point.passScore;
  copy.entries = point.entries;
  copy.moveCount = OrderLength(point);
  for (int index = 0; index < copy.moveCount; index++) copy.moves[index] = point.moves[index];
  copy.number = number;
  return Load(point.number) == number && copy.searchId == transTables.searchId && copy.moveCount > 0 &&
         !LeftAbove(copy);
}

// The first move after the master's at its node of that ply that no worker has taken under the
// number read, taken; -1 when there is none.
int TakeMoveAhead(int ply, const SplitPoint& copy) {
  SplitPoint& point = PointOf(ply);
  const int current = Load(point.current);
  for (int index = current < 0 ? 0 : current + 1; index < copy.moveCount; index++) {
    const int32_t claim = Load(point.claims[index]);
    // Two workers may reach the same free move at once: only one of them takes it.
    if (claim != copy.number && CompareExchange(point.claims[index], claim, copy.number)) return index;
  }
  return -1;
}

// Makes the move at that ply when it is one of the position's moves (what the worker read may
// be torn), with the node's list in the move stack as the search leaves it.
bool MakeFollowedMove(int ply, Move move, int side) {
  MoveEntry* list = searchBoard.moveStack + search.moveListStart[ply];
  const int entries = GenerateMoves(list, side, 1, searchBoard.epSquare[ply - 1]);
  search.moveListStart[ply + 1] = search.moveListStart[ply] + entries;
  if (!ListContains(list, move)) return false;
  searchBoard.epSquare[ply] = MakeMove(move, side);
  return true;
}

// The move of the followed node at that index, searched as the master will search it with that
// best score so far.
void SearchFollowedMove(int index, int best) {
  const int ply = followed.ply;
  Snapshot snapshots[SPLIT_PLIES];
  Move made[SPLIT_PLIES];
  int side = pos.rootSide;
  int depth = 0;
  while (depth < ply) {
    const Move move = depth < ply - 1 ? followed.path[depth] : followed.moves[index];
    snapshots[depth] = TakeSnapshot();
    if (!MakeFollowedMove(depth + 1, move, side)) break;
    made[depth++] = move;
    if (depth == ply) break;
    side ^= 1;
    int inCheck;
    search.staticEval[depth + 1] = Evaluate(side, depth + 1, inCheck);
  }
  if (depth == ply && !IsInCheck(side)) {
    progress.rootFirst = ply == 1 && index == 0;
    SearchMadeMove(side, ply, followed.beta, followed.depth, 0, index + 1, followed.entries, best);
  }
  while (depth > 0) {
    if (depth < ply) side ^= 1;
    depth--;
    UnmakeMove(made[depth], side);
    RestoreSnapshot(snapshots[depth]);
  }
}

// The claim on the search ahead at that depth around that score, in this search.
int64_t AheadKey(int depth, int score) {
  return int64_t(transTables.searchId) << 32 | uint32_t(depth) << 16 | uint16_t(score);
}

// The master's first root move at the depth of its next iteration, around the score of its pass,
// as that iteration will start: the master then finds its largest subtree in the table. One worker
// at a time searches ahead, and each such search once; false when it is another's or done, or
// when the master is in its last iteration.
bool TakeAheadWork(SplitPoint& root) {
  const int depth = root.depth + 1;
  if (depth > clockPlan.maxDepth) return false;
  const int64_t key = AheadKey(depth, root.passScore);
  SplitPoint& point = PointOf(1);
  if (Load(point.aheadDone) == key) return false;
  const int64_t running = Load(point.aheadRunning);
  // A claim left by an earlier search is free.
  if (running >> 32 == transTables.searchId || !CompareExchange(point.aheadRunning, running, key)) return false;
  root.depth = depth;
  root.beta = root.passScore;
  progress.iterationDepth = depth;
  progress.rootScore = root.passScore;
  splitFollow.ahead = true;
  splitFollow.aheadKey = key;
  return true;
}

// Whether the master has gone past the search ahead: into a later iteration, or on from its first
// root move in the iteration of that search.
bool MasterPastAhead() {
  const SplitPoint& root = PointOf(1);
  if (Load(root.number) & 1) return false;
  if (root.searchId != transTables.searchId || root.depth > followed.depth) return true;
  return root.depth == followed.depth && Load(root.current) > 0;
}

// Ends the search ahead, finished when the master has not gone past it.
void EndAheadWork() {
  SplitPoint& point = PointOf(1);
  if (!splitFollow.left && run.searching) Store(point.aheadDone, splitFollow.aheadKey);
  CompareExchange(point.aheadRunning, splitFollow.aheadKey, 0);
  splitFollow.ahead = false;
}

// The next work a worker takes for the master: the search one iteration ahead, else a move ahead
// of the master's at the shallowest of its nodes of the next plies where the first move has not
// cut off (the node then likely needs them all), else a root move ahead of the master's. Returns
// false when there is nothing to take.
bool TakeWork(int& index) {
  SplitPoint& root = followed;
  if (!ReadPoint(1, root)) return false;
  progress.iterationDepth = root.depth;
  progress.rootScore = root.rootScore;
  const int rootNumber = root.number;
  index = 0;
  if (TakeAheadWork(root)) return true;
  for (int ply = 2; ply <= SPLIT_PLIES; ply++) {
    if (!ReadPoint(ply, followed) || Load(PointOf(ply).current) < 1) continue;
    index = TakeMoveAhead(ply, followed);
    if (index >= 0) return true;
  }
  if (!ReadPoint(1, root) || root.number != rootNumber) return false;
  index = TakeMoveAhead(1, root);
  return index >= 0;
}

// Whether a node of the plies after the root whose first move did not cut off has a move ahead of
// the master's that no worker has taken: the nodes that TakeWork would take from first.
bool NodeWorkWaiting() {
  for (int ply = 2; ply <= SPLIT_PLIES; ply++) {
    const SplitPoint& point = PointOf(ply);
    const int32_t number = Load(point.number);
    if ((number & 1) || point.searchId != transTables.searchId || LeftAbove(point)) continue;
    const int current = Load(point.current);
    const int count = OrderLength(point);
    if (current < 1) continue;
    for (int index = current + 1; index < count; index++)
      if (Load(point.claims[index]) != number) return true;
  }
  return false;
}

// A root move this worker took and left unfinished for a node of the next plies goes back to
// the others, unless the master has moved on to another pass.
void ReleaseRootMove(int index) { CompareExchange(PointOf(1).claims[index], followed.number, -1); }

}  // namespace

void PublishSplit(int ply, const MoveEntry* list, int entries, int depth, int beta, bool (*skips)(Move, int)) {
  if (SplitPoints() == nullptr) return;
  SplitPoint& point = PointOf(ply);
  const int32_t number = point.number + 1;
  Store(point.number, number);
  point.ply = ply;
  // A worker cannot make the null move: a node below one is not shared.
  bool reachable = true;
  for (int above = 0; above < ply - 1; above++) {
    point.parentNumbers[above] = PointOf(above + 1).number;
    point.path[above] = pos.gameHistory[pos.gamePly - (ply - 2) + above].move;
    if (point.path[above] == NULL_MOVE_CODE) reachable = false;
    if (ply >= FIRST_LINE_PLY && PointOf(above + 1).current != 0) reachable = false;
  }
  int count = 0;
  if (reachable && depth >= SHARED_NODE_DEPTH) {
    Move order[SPLIT_ORDER_MAX];
    const int planned = PlannedOrder(list, ply, order, SPLIT_ORDER_MAX);
    for (int index = 0; index < planned; index++)
      if (skips == nullptr || !skips(order[index], pos.rootSide)) point.moves[count++] = order[index];
  }
  point.moveCount = count;
  point.searchId = transTables.searchId;
  point.depth = depth;
  point.beta = beta;
  point.rootScore = progress.rootScore;
  point.entries = entries;
  point.best = -MATE_SCORE;
  point.passScore = root.currentScore;
  point.current = -1;
  Store(point.number, number + 1);
}

int NoteSplitMove(int ply, Move move, int best, int tried) {
  if (SplitPoints() == nullptr) return tried;
  SplitPoint& point = PointOf(ply);
  const int index = IndexOf(point, move);
  if (index < 0) return tried;
  Store(point.best, best);
  Store(point.current, index);
  return index + 1;
}

bool SplitMoveInProgress(int ply, Move move) {
  if (SplitPoints() == nullptr) return false;
  const SplitPoint& point = PointOf(ply);
  const int index = IndexOf(point, move);
  return index >= 0 && point.claims[index] == point.number && point.finished[index] != point.number;
}

void FollowMaster() {
  splitFollow.active = true;
  while (run.searching) {
    int index = -1;
    if (SplitPoints() == nullptr || !TakeWork(index)) {
      PollInput();
      continue;
    }
    splitFollow.left = false;
    if (splitFollow.ahead) {
      SearchFollowedMove(index, 1 - MATE_SCORE);  // the root's best before its first move
      EndAheadWork();
    } else {
      SearchFollowedMove(index, Load(PointOf(followed.ply).best));
      if (splitFollow.left && followed.ply == 1) ReleaseRootMove(index);
      if (!splitFollow.left && run.searching) Store(PointOf(followed.ply).finished[index], followed.number);
    }
  }
  splitFollow.active = splitFollow.left = false;
}

bool MasterLeft() {
  if (!splitFollow.active || splitFollow.left) return splitFollow.left;
  if (splitFollow.ahead)
    splitFollow.left = MasterPastAhead();
  else
    splitFollow.left = Load(PointOf(followed.ply).number) != followed.number || LeftAbove(followed) ||
                       (followed.ply == 1 && NodeWorkWaiting());
  return splitFollow.left;
}
