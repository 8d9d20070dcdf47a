// Whether the search goes on: every so many nodes the periodic check reads the input, the
// deadlines and the node limit, and publishes the statistics or the progress; between the checks
// the clock and the input are looked at every few hundred nodes.
#pragma once

// Whether the search must stop; runs the periodic check when its node count is due.
bool ShouldStop();
