// Syzygy access of a build without the probing library (Windows): the options stay as announced,
// no table is ever used, and the GUI is told why when SyzygyPath names folders.
#include "base/options.h"
#include "base/output.h"
#include "tablebase/syzygy.h"

void InitSyzygy() {
  if (options.syzygyPath[0])
    SendLine("info string QEL has no Syzygy support in this build, SyzygyPath %s is not used", options.syzygyPath);
}

SyzygyAnswer ProbeSyzygy(int, int, int, int) { return SyzygyAnswer{0, NO_TABLE_ANSWER}; }

void RankSyzygyRoot(int, int, bool (*)(Move, int)) {}

bool SyzygyRootKeeps(Move) { return true; }

int SyzygyRootScore(int searchScore) { return searchScore; }

bool SyzygyRootRanked() { return false; }
