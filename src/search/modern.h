// The Modern search: principal-variation search with aspiration windows over the engine's board,
// evaluation and tables, with today's pruning, reductions and clock.
#pragma once

// Iterative deepening from the root position that the driver has prepared (evaluation, fallback
// move). The answer and the lines shown go where the Classic search puts them.
void ModernIterations(double startMs, int rootEp);
