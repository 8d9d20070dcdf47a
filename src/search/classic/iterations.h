// The Classic search's iterative deepening, with a bisection of null-window searches at the root.
#pragma once

// From the root that the driver has prepared (evaluation, fallback move, level): iterations up to
// the depth limit, `rootMoves` being the number of moves the root may play. A worker does not
// iterate: it searches moves of the master's nodes until the master stops.
void ClassicIterations(double startMs, int rootEp, int rootMoves);
// The exact score of the current line at `depth`, by null-window tests from `guess`.
int RootSearch(int guess, int side, int depth);
