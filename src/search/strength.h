// Play at a chosen strength (UCI_LimitStrength, UCI_Elo): a level searches a node budget that
// grows with its rating, looks at its best few root moves as lines, and plays one of those that
// lie within its error of the best, at random. The clock still rules: a level only answers sooner.
#pragma once
#include "board/types.h"

// The levels' rating range; at the top the level plays as the full search at a blitz clock.
constexpr int LEVEL_ELO_MIN = 1000;
constexpr int LEVEL_ELO_MAX = 2100;

// At the start of a search: the level of the options, or none.
void PlanLevel();
// The lines the root searches in each iteration: MultiPV's, or more for a level.
int RootLineCount();
// After each line of an iteration: its best move and score.
void NoteLine(int lineIndex, Move move, int score);
// After a completed iteration: its lines are the ones the level chooses from, and whether the
// level's budget leaves room for another iteration.
bool LevelAllowsNextIteration();
// At the end of the search: a level replaces the best move with its choice among the lines.
void PlayLevelMove(int side, int rootEp);
