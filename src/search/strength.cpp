/*
 * Lets a rated level limit a search and choose its move. One shared record carries the state:
 * PlanLevel sets it, NoteLine gathers lines during an iteration, LevelAllowsNextIteration keeps
 * them once it completes, and PlayLevelMove draws from those kept. Without an active level, the
 * search's own move stands.
 */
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

// A level looks at this many root moves, the best first.
constexpr int LEVEL_LINES = 4;

struct Level {
  bool active;
  int64_t nodeBudget;
  int64_t iterationGrowth;
  int errorCp;  // a line this far below the best may still be played
  int lines;
  MoveEntry noted[LEVEL_LINES];  // of the iteration under way
  int notedCount;
  MoveEntry kept[LEVEL_LINES];  // of the last completed iteration
  int keptCount;
};

Level level;

}  // namespace

void PlanLevel(const LevelCurve& curve) {
  level.active = options.limitStrength && options.levelElo < curve.fullElo;
  level.notedCount = level.keptCount = 0;
  if (!level.active) return;
  const int elo = options.levelElo;
  // With 100 points per doubling, 1300 gets 8 times nodesAtMin.
  level.nodeBudget = int64_t(curve.nodesAtMin * std::exp2((elo - LEVEL_ELO_MIN) / curve.eloPerDoubling));
  level.iterationGrowth = curve.iterationGrowth;
  // Falls linearly: errorAtMin 200 and exactElo 2000 give 100 at 1500.
  level.errorCp =
      elo < curve.exactElo ? curve.errorAtMin * (curve.exactElo - elo) / (curve.exactElo - LEVEL_ELO_MIN) : 0;
  level.lines = level.errorCp > 0 ? LEVEL_LINES : 1;
}

int RootLineCount() {
  if (!level.active || options.multiPv >= level.lines) return options.multiPv;
  return level.lines;
}

// Lines count from 1, so an iteration's first line restarts the count.
void NoteLine(int lineIndex, Move move, int score) {
  if (!level.active || lineIndex > level.lines) return;
  level.noted[lineIndex - 1] = {move, score};
  level.notedCount = lineIndex;
}

bool LevelAllowsNextIteration() {
  if (!level.active) return true;
  // An iteration cut short changes only `noted`, so the choice rests on complete results.
  std::memcpy(level.kept, level.noted, sizeof level.kept);
  level.keptCount = level.notedCount;
  return search.nodeCount * level.iterationGrowth <= level.nodeBudget;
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
  // Replaced only after the comparison above, which needs the search's own text.
  root.bestMove = chosen->move;
  std::strcpy(root.bestMoveText, text);
}
