// Tablebase access of a build without a probing library (Windows): the options stay as
// announced, no table is ever found, and the GUI is told why when NalimovPath names a folder.
#include "base/options.h"
#include "base/output.h"
#include "platform/platform.h"
#include "tablebase/tablebase.h"

namespace {
int probes = 0;
}

int TablebaseProbes() { return probes; }
void ResetTablebaseProbes() { probes = 0; }
void CountTablebaseHit() { probes += 1; }

int InitTablebases(int) {
  if (IsFolder(options.nalimovPath))
    SendLine("info string QEL has no tablebase support in this build, NalimovPath %s is not used", options.nalimovPath);
  return 0;
}

void RemoveTablebaseLinks() {}

int TablebaseCount() { return 0; }

int ProbeTablebase(int, int) {
  probes += 1;
  return TABLEBASE_NO_VALUE;
}

bool RootInTablebases(int, int) { return false; }
