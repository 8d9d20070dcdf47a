// The Modern search's iterative deepening: lines searched in aspiration windows, depth after
// depth, until its clock, a limit or its level ends it.
#pragma once

// From the root position that the driver has prepared. The answer and the lines shown go where
// the Classic search puts them.
void ModernIterations(double startMs, int rootEp);
// A new game: the process's tree forgets its histories, counter moves and killers, as at start.
void ForgetModernGame();
