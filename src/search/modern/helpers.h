// What the Modern search does with workers beside it: each worker takes its own depths, and the
// master may play a move a worker found deeper.
#pragma once

#include "search/modern/tree.h"

// Whether this process skips the iteration of `depth` (never the master).
bool WorkerSkips(int depth);
// Master, at the end of a search with one line: a root move that a worker found at a greater
// depth than the master's last iteration, worth at least `score`, becomes the answer.
void TakeDeeperWorkerMove(const ModernTree& tree, int side, int score);
