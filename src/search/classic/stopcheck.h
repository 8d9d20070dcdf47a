// Whether the search goes on: every so many nodes the periodic check reads the input, the
// deadlines and the node limit, and publishes the statistics or the progress; between the checks
// the clock and the input are looked at every few hundred nodes.
#pragma once

#include "search/classic/clock.h"
#include "search/classic/splitpoints.h"
#include "search/searchstate.h"

// The periodic check, due once the node count passes timing.nextCheck: true when it stops the
// search.
bool PeriodicCheck();
// The look at the clock (and at times the input), due once the node count passes
// timing.nextClockLook: true when it stops the search.
bool ClockLook();

// Whether the search must stop; runs the periodic check when its node count is due. Inline: every
// node asks.
inline bool ShouldStop() {
  if (!run.searching || splitFollow.left) return true;
  if (search.nodeCount > timing.nextCheck) return PeriodicCheck();
  if (search.nodeCount > timing.nextClockLook) return ClockLook();
  return false;
}
