// qel: a master when started with anything but exactly two arguments, a worker otherwise.
#include <cstdio>

#include "frontend/commandloop.h"
#include "frontend/options.h"
#include "frontend/pattern.h"
#include "platform/platform.h"
#include "search/transtable.h"

int main(int argc, char** argv) {
  if (argc == 3) {
    context.isMaster = false;
    context.processIndex = ReadNumber(argv[1]);
    std::snprintf(context.instanceName, sizeof context.instanceName, "%s", argv[2]);
    // A worker reads its commands from the pipe of the process that started it; no process
    // offers one yet, and a worker waits for its pipe without a time limit.
    for (;;) SleepMs(1000);
  }
  std::snprintf(context.instanceName, sizeof context.instanceName, "%d", ProcessId());
  HandleTerminationSignals(ReleaseSharedTables);
  CommandLoop(false);
}
