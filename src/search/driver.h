// The search driver: iterative deepening with a bisection of null-window searches at the root.
#pragma once
#include "board/types.h"

constexpr int MOVE_TEXT_MAX = 5;
constexpr int MULTI_PV_MAX = 64;
// UCI's null move: the best move when there is none.
constexpr char NULL_MOVE_TEXT[] = "0000";

extern Move bestMove;
extern char bestMoveText[MOVE_TEXT_MAX + 1];
extern char ponderMoveText[MOVE_TEXT_MAX + 1];
// First moves of the lines already shown in this iteration, each after a blank.
extern char excludedMoves[MULTI_PV_MAX * (MOVE_TEXT_MAX + 1) + 1];
extern int lineIndex;
extern int currentScore;
extern int allCurrMoves;  // announce every root move, not only the first

// False when the book answered and nothing was searched. With "ponder" or "infinite" it returns
// only after "ponderhit" or "stop", however soon the search itself has ended.
bool DriveSearch(int rootEp);
// Waits, polling the input, while the search may not answer yet: until "ponderhit" ends pondering
// and, under "infinite", until "stop".
void WaitForRelease();
int RootSearch(int guess, int side, int depth);
