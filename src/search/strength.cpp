#include "search/strength.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/options.h"
#include "base/random.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "search/searchstate.h"

namespace {

// The level curve, measured against a rated ruler: the node budget doubles every
// ELO_PER_DOUBLING points from NODES_AT_MIN, and the error shrinks from ERROR_AT_MIN centipawns
// at the bottom to none at EXACT_ELO, from where the level plays its best line.
constexpr double NODES_AT_MIN = 500;
constexpr double ELO_PER_DOUBLING = 100;
constexpr int ERROR_AT_MIN = 218;
constexpr int EXACT_ELO = 2000;
// A level looks at this many root moves, the best first.
constexpr int LEVEL_LINES = 4;
// An iteration costs about this many times the nodes of all before it: a level starts one only
// when it fits the budget.
constexpr int64_t ITERATION_GROWTH = 3;

struct Level {
  bool active;
  int64_t nodeBudget;
  int errorCp;  // a line this far below the best may still be played
  int lines;
  MoveEntry noted[LEVEL_LINES];  // of the iteration under way
  int notedCount;
  MoveEntry kept[LEVEL_LINES];  // of the last completed iteration
  int keptCount;
};

Level level;

}  // namespace

void PlanLevel() {
  level.active = options.limitStrength;
  level.notedCount = level.keptCount = 0;
  if (!level.active) return;
  const int elo = options.levelElo;
  level.nodeBudget = int64_t(NODES_AT_MIN * std::exp2((elo - LEVEL_ELO_MIN) / ELO_PER_DOUBLING));
  level.errorCp = elo < EXACT_ELO ? ERROR_AT_MIN * (EXACT_ELO - elo) / (EXACT_ELO - LEVEL_ELO_MIN) : 0;
  level.lines = level.errorCp > 0 ? LEVEL_LINES : 1;
}

int RootLineCount() {
  if (!level.active || options.multiPv >= level.lines) return options.multiPv;
  return level.lines;
}

void NoteLine(int lineIndex, Move move, int score) {
  if (!level.active || lineIndex > level.lines) return;
  level.noted[lineIndex - 1] = {move, score};
  level.notedCount = lineIndex;
}

bool LevelAllowsNextIteration() {
  if (!level.active) return true;
  std::memcpy(level.kept, level.noted, sizeof level.kept);
  level.keptCount = level.notedCount;
  return search.nodeCount * ITERATION_GROWTH <= level.nodeBudget;
}

void PlayLevelMove(int side, int rootEp) {
  if (!level.active || level.keptCount == 0) return;
  Move legal[MAX_LEGAL_MOVES];
  const int legalCount = ListLegalMoves(side, rootEp, legal);
  const MoveEntry* chosen = nullptr;
  int chosenValue = 0;
  for (int i = 0; i < level.keptCount; i++) {
    const MoveEntry& line = level.kept[i];
    const int value = line.score + NextRandom() % (level.errorCp + 1);
    bool isLegal = false;
    for (int k = 0; k < legalCount; k++) isLegal = isLegal || legal[k] == line.move;
    if (isLegal && (!chosen || value > chosenValue)) {
      chosen = &line;
      chosenValue = value;
    }
  }
  if (!chosen) return;
  const char* text = MoveToText(chosen->move, side);
  // The expected reply belongs to the search's own best move.
  if (std::strcmp(text, root.bestMoveText) != 0) root.ponderMoveText[0] = '\0';
  root.bestMove = chosen->move;
  std::strcpy(root.bestMoveText, text);
}
