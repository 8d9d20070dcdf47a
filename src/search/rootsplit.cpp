#include "search/rootsplit.h"

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "board/position.h"
#include "eval/evalstate.h"
#include "eval/evaluate.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/stopcheck.h"
#include "search/timeman.h"
#include "search/transtable.h"

SplitPoint* splitPoints;
SplitFollow splitFollow;

namespace {

SplitPoint& followed = splitFollow.point;

int32_t Load(const int32_t& field) { return __atomic_load_n(&field, __ATOMIC_ACQUIRE); }
void Store(int32_t& field, int32_t value) { __atomic_store_n(&field, value, __ATOMIC_RELEASE); }

SplitPoint& PointOf(int ply) { return splitPoints[ply - 1]; }

// The index of a move in the published order of the node, -1 when the order leaves it out.
int IndexOf(const SplitPoint& point, Move move) {
  for (int index = 0; index < point.moveCount; index++)
    if (point.moves[index] == move) return index;
  return -1;
}

// A worker's copy of the master's node of that ply; false while the master writes it, or when it
// belongs to another search than this worker's.
bool ReadPoint(int ply, SplitPoint& copy) {
  const SplitPoint& point = PointOf(ply);
  const int32_t number = Load(point.number);
  if (number & 1) return false;
  copy.searchId = point.searchId;
  copy.parentNumber = point.parentNumber;
  copy.pathMove = point.pathMove;
  copy.depth = point.depth;
  copy.beta = point.beta;
  copy.rootScore = point.rootScore;
  copy.entries = point.entries;
  copy.moveCount = point.moveCount < SPLIT_ORDER_MAX ? point.moveCount : SPLIT_ORDER_MAX;
  for (int index = 0; index < copy.moveCount; index++) copy.moves[index] = point.moves[index];
  copy.number = number;
  return Load(point.number) == number && copy.searchId == transTables.searchId && copy.moveCount > 0;
}

// The first move after the master's at its node of that ply that no worker has taken under the
// number read, taken; -1 when there is none.
int TakeMoveAhead(int ply, const SplitPoint& copy) {
  SplitPoint& point = PointOf(ply);
  for (int index = Load(point.current) + 1; index < copy.moveCount; index++) {
    if (Load(point.claims[index]) == copy.number) continue;
    Store(point.claims[index], copy.number);
    return index;
  }
  return -1;
}

// The move of the followed node at that index, searched as the master will search it.
void SearchFollowedMove(int ply, int index) {
  const int side = ply == 1 ? pos.rootSide : pos.rootSide ^ 1;
  Snapshot pathSnapshot{};
  if (ply == 2) {
    pathSnapshot = TakeSnapshot();
    searchBoard.epSquare[1] = MakeMove(followed.pathMove, side ^ 1);
    int inCheck;
    search.staticEval[2] = Evaluate(side, 2, inCheck);
  }
  const Move move = followed.moves[index];
  const Snapshot snapshot = TakeSnapshot();
  searchBoard.epSquare[ply] = MakeMove(move, side);
  if (!IsInCheck(side)) {
    progress.rootFirst = ply == 1 && index == 0;
    const int best = Load(PointOf(ply).best);
    SearchMadeMove(side, ply, followed.beta, followed.depth, 0, index + 1, followed.entries, best);
  }
  UnmakeMove(move, side);
  RestoreSnapshot(snapshot);
  if (ply == 2) {
    UnmakeMove(followed.pathMove, side ^ 1);
    RestoreSnapshot(pathSnapshot);
  }
}

// The next move a worker searches for the master: a root move ahead of the master's, else a move
// ahead of the master's at its node of ply 2 once the first there has not cut off (the node then
// likely needs them all), else, once, the root move the master is on. Returns the ply of the
// node, 0 when there is nothing to take.
int TakeWork(int& index) {
  static int helpedNumber = -1;
  static int helpedIndex = -1;
  SplitPoint root;
  if (!ReadPoint(1, root)) return 0;
  splitFollow.rootNumber = root.number;
  progress.iterationDepth = root.depth;
  progress.rootScore = root.rootScore;
  index = TakeMoveAhead(1, root);
  if (index >= 0) {
    followed = root;
    return 1;
  }
  const int rootCurrent = Load(PointOf(1).current);
  if (rootCurrent < 0 || rootCurrent >= root.moveCount) return 0;
  if (ReadPoint(2, followed) && followed.parentNumber == root.number && followed.pathMove == root.moves[rootCurrent] &&
      Load(PointOf(2).current) >= 1) {
    index = TakeMoveAhead(2, followed);
    if (index >= 0) return 2;
  }
  if (helpedNumber == root.number && helpedIndex == rootCurrent) return 0;
  helpedNumber = root.number;
  helpedIndex = index = rootCurrent;
  followed = root;
  return 1;
}

}  // namespace

void PublishSplit(int ply, const MoveEntry* list, int entries, int depth, int beta, bool (*skips)(Move, int)) {
  if (splitPoints == nullptr) return;
  SplitPoint& point = PointOf(ply);
  Move order[SPLIT_ORDER_MAX];
  const int planned = PlannedOrder(list, ply, order, SPLIT_ORDER_MAX);
  const int32_t number = point.number + 1;
  Store(point.number, number);
  int count = 0;
  for (int index = 0; index < planned; index++)
    if (skips == nullptr || !skips(order[index], pos.rootSide)) point.moves[count++] = order[index];
  point.moveCount = count;
  point.searchId = transTables.searchId;
  point.parentNumber = ply == 1 ? 0 : PointOf(1).number;
  point.pathMove = ply == 1 ? NO_MOVE : pos.gameHistory[pos.gamePly].move;
  point.depth = depth;
  point.beta = beta;
  point.rootScore = progress.rootScore;
  point.entries = entries;
  point.best = -MATE_SCORE;
  point.current = -1;
  Store(point.number, number + 1);
}

int NoteSplitMove(int ply, Move move, int best, int tried) {
  if (splitPoints == nullptr) return tried;
  SplitPoint& point = PointOf(ply);
  const int index = IndexOf(point, move);
  if (index < 0) return tried;
  Store(point.best, best);
  Store(point.current, index);
  return index + 1;
}

bool SplitMoveInProgress(int ply, Move move) {
  if (splitPoints == nullptr) return false;
  const SplitPoint& point = PointOf(ply);
  const int index = IndexOf(point, move);
  return index >= 0 && point.claims[index] == point.number && point.finished[index] != point.number;
}

void FollowMaster() {
  splitFollow.active = true;
  while (timing.searching) {
    int index = -1;
    const int ply = splitPoints != nullptr ? TakeWork(index) : 0;
    if (ply == 0) {
      PollInput();
      continue;
    }
    splitFollow.left = false;
    SearchFollowedMove(ply, index);
    if (!splitFollow.left && timing.searching) Store(PointOf(ply).finished[index], followed.number);
    if (!splitFollow.left) ShouldStop();
  }
  splitFollow.active = splitFollow.left = false;
}

bool MasterLeft() {
  if (splitFollow.active && !splitFollow.left) {
    const SplitPoint& point = PointOf(followed.parentNumber == 0 ? 1 : 2);
    splitFollow.left = Load(point.number) != followed.number || Load(PointOf(1).number) != splitFollow.rootNumber;
  }
  return splitFollow.left;
}
