// qel: a master when started with anything but exactly two arguments, a worker otherwise.
#include <cstdio>

#include "base/options.h"
#include "frontend/commandloop.h"
#include "platform/platform.h"
#include "platform/workerpipes.h"
#include "search/sharedtables.h"
#include "search/stopcheck.h"
#include "workers/workers.h"

namespace {

// However the process ends (a signal, a fault), nothing of the instance stays behind: a worker
// lets go of the tables, the master also removes their names and the pipe folder.
void ReleaseInstance() {
  ReleaseSharedTables();
  if (context.isMaster) RemoveWorkerPipes(context.instanceName);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    context.isMaster = false;
    ConnectUpstream(argv[1], argv[2]);
  } else {
    std::snprintf(context.instanceName, sizeof context.instanceName, "%d", ProcessId());
  }
  HandleTerminationSignals(ReleaseInstance);
  SetSearchInputHandler([] { CommandLoop(true); });
  CommandLoop(false);
}
