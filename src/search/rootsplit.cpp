#include "search/rootsplit.h"

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "board/position.h"
#include "eval/evalstate.h"
#include "platform/platform.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/searchstate.h"
#include "search/stopcheck.h"
#include "search/timeman.h"
#include "search/transtable.h"

RootPass* rootPass;
RootFollow rootFollow;

namespace {

RootPass& followed = rootFollow.pass;

int32_t Load(const int32_t& field) { return __atomic_load_n(&field, __ATOMIC_ACQUIRE); }
void Store(int32_t& field, int32_t value) { __atomic_store_n(&field, value, __ATOMIC_RELEASE); }

// A worker's copy of the pass the master is in; false while the master writes it or searches
// another search than this worker's.
bool ReadPass(RootPass& pass) {
  const int32_t number = Load(rootPass->number);
  if (number & 1) return false;
  pass.searchId = rootPass->searchId;
  pass.depth = rootPass->depth;
  pass.beta = rootPass->beta;
  pass.rootScore = rootPass->rootScore;
  pass.entries = rootPass->entries;
  pass.moveCount = rootPass->moveCount < ROOT_ORDER_MAX ? rootPass->moveCount : ROOT_ORDER_MAX;
  for (int index = 0; index < pass.moveCount; index++) pass.moves[index] = rootPass->moves[index];
  pass.number = number;
  return Load(rootPass->number) == number && pass.searchId == transTables.searchId && pass.moveCount > 0;
}

// The first root move after the master's that no worker has taken in this pass, taken; the
// master's own move when all are.
int TakeMoveAhead() {
  for (int index = Load(rootPass->current) + 1; index < followed.moveCount; index++) {
    if (Load(rootPass->claims[index]) == followed.number) continue;
    Store(rootPass->claims[index], followed.number);
    return index;
  }
  return -1;
}

// The root move searched as the master searches it in this pass.
void SearchRootMove(int index) {
  const int side = pos.rootSide;
  const Move move = followed.moves[index];
  const Snapshot snapshot = TakeSnapshot();
  searchBoard.epSquare[1] = MakeMove(move, side);
  if (!IsInCheck(side)) {
    progress.rootFirst = index == 0;
    SearchMadeMove(side, 1, followed.beta, followed.depth, 0, index + 1, followed.entries, Load(rootPass->best));
  }
  UnmakeMove(move, side);
  RestoreSnapshot(snapshot);
}

// The index of a move in the master's order of the pass, -1 when the pass leaves it out.
int PassIndexOf(Move move) {
  for (int index = 0; index < rootPass->moveCount; index++)
    if (rootPass->moves[index] == move) return index;
  return -1;
}

}  // namespace

void PublishRootPass(const MoveEntry* list, int entries, int depth, int beta, bool (*skips)(Move, int)) {
  if (rootPass == nullptr) return;
  Move order[ROOT_ORDER_MAX];
  const int planned = PlannedOrder(list, 1, order, ROOT_ORDER_MAX);
  const int32_t number = rootPass->number + 1;
  Store(rootPass->number, number);
  int count = 0;
  for (int index = 0; index < planned; index++)
    if (!skips(order[index], pos.rootSide)) rootPass->moves[count++] = order[index];
  rootPass->moveCount = count;
  rootPass->searchId = transTables.searchId;
  rootPass->depth = depth;
  rootPass->beta = beta;
  rootPass->rootScore = progress.rootScore;
  rootPass->entries = entries;
  rootPass->best = -MATE_SCORE;
  rootPass->current = -1;
  Store(rootPass->number, number + 1);
}

int NoteRootMove(Move move, int best, int tried) {
  if (rootPass == nullptr) return tried;
  const int index = PassIndexOf(move);
  if (index < 0) return tried;
  Store(rootPass->best, best);
  Store(rootPass->current, index);
  return index + 1;
}

bool RootMoveInProgress(Move move) {
  if (rootPass == nullptr) return false;
  const int index = PassIndexOf(move);
  return index >= 0 && rootPass->claims[index] == rootPass->number && rootPass->finished[index] != rootPass->number;
}

void FollowRootPasses() {
  int helpedNumber = -1, helpedIndex = -2;
  rootFollow.active = true;
  while (timing.searching) {
    if (rootPass == nullptr || !ReadPass(followed)) {
      PollInput();
      continue;
    }
    rootFollow.left = false;
    progress.iterationDepth = followed.depth;
    progress.rootScore = followed.rootScore;
    const int cur = Load(rootPass->current);
    int idx = TakeMoveAhead();
    if (idx < 0) {
      if (helpedNumber == followed.number && helpedIndex == cur) { PollInput(); continue; }
      helpedNumber = followed.number; helpedIndex = cur; idx = cur < 0 ? 0 : cur;
    }
    SearchRootMove(idx);
    if (!rootFollow.left && timing.searching) Store(rootPass->finished[idx], followed.number);
    if (!rootFollow.left) ShouldStop();
  }
  rootFollow.active = rootFollow.left = false;
}

bool RootPassLeft() {
  if (rootFollow.active && !rootFollow.left) rootFollow.left = Load(rootPass->number) != followed.number;
  return rootFollow.left;
}
