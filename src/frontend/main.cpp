// qel: a master when started with anything but exactly two arguments, a worker otherwise.
#include <cstdio>

#include "base/options.h"
#include "frontend/commandloop.h"
#include "platform/platform.h"
#include "search/timeman.h"
#include "search/transtable.h"
#include "workers/workers.h"

int main(int argc, char** argv) {
  if (argc == 3) {
    context.isMaster = false;
    ConnectUpstream(argv[1], argv[2]);
  } else {
    std::snprintf(context.instanceName, sizeof context.instanceName, "%d", ProcessId());
  }
  HandleTerminationSignals(ReleaseSharedTables);
  searchInputHandler = [] { CommandLoop(true); };
  CommandLoop(false);
}
