// The Modern search's clock: milliseconds throughout, a soft limit that the iterations keep to
// (stretched while the best move is unsettled or the score falls) and a hard limit that stops the
// search at any node.
#pragma once

struct ModernClock {
  bool timed;         // on the clock or "movetime"; not under "depth", "nodes", "infinite"
  double startMs;     // when the "go" arrived
  double softMs;      // the time an iteration may start within, before the factors
  double hardMs;      // the search stops here
  double nextPollMs;  // the input and the workers' figures are looked at again from here
  double nextReportMs;
};

extern ModernClock modernClock;

// The limits of a search that began at startMs, from the "go" the front end read.
void StartModernClock(double startMs, int rootMoves);
// Between iterations (master, not pondering): whether the next iteration may start, given how
// unsettled the search is (1 for a normal search) as a factor of the soft limit.
bool ModernNextIteration(double unsettled);
// At a node: whether the search must stop now. Polls the input and the clock now and then.
bool ModernMustStop();
