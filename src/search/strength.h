// Play at a chosen strength (UCI_LimitStrength, UCI_Elo): a level searches a node budget that
// grows with its rating, looks at its best few root moves as lines, and plays one of those that
// lie within its error of the best, at random. The clock still rules: a level only answers sooner.
#pragma once
#include "board/types.h"

// The levels' rating range: up to the highest level that either search keeps against a rated ruler.
constexpr int LEVEL_ELO_MIN = 1000;
constexpr int LEVEL_ELO_MAX = 2300;

// A search's level curve, measured against a rated ruler: the node budget doubles every
// eloPerDoubling points from nodesAtMin, and the error shrinks from errorAtMin centipawns at the
// bottom to none at exactElo, from where the level plays its best line. An iteration costs about
// iterationGrowth times the nodes of all before it: a level starts one only when it fits. From
// fullElo on, the highest level this search keeps, it plays as the full search at a blitz clock.
struct LevelCurve {
  double nodesAtMin;
  double eloPerDoubling;
  int errorAtMin;
  int exactElo;
  int iterationGrowth;
  int fullElo;
};

// At the start of a search: the level of the options on the search's curve, or none.
void PlanLevel(const LevelCurve& curve);
// The lines the root searches in each iteration: MultiPV's, or more for a level.
int RootLineCount();
// After each line of an iteration: its best move and score.
void NoteLine(int lineIndex, Move move, int score);
// After a completed iteration: its lines are the ones the level chooses from, and whether the
// level's budget leaves room for another iteration.
bool LevelAllowsNextIteration();
// At the end of the search: a level replaces the best move with its choice among the lines.
void PlayLevelMove(int side, int rootEp);
