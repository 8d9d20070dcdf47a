// qel: a master when started with anything but exactly two arguments, a worker otherwise.
#include "base/options.h"
#include "frontend/commandloop.h"
#include "platform/platform.h"
#include "platform/workerpipes.h"
#include "search/sharedtables.h"
#include "search/stopcheck.h"
#include "tablebase/tablebase.h"
#include "workers/workers.h"

namespace {

// However the process ends (a signal, a fault), nothing of the instance stays behind: each process
// lets go of the tables and removes the tablebase links it was making, the master also removes
// the names of the tables and the pipe folder.
void ReleaseInstance() {
  ReleaseSharedTables();
  RemoveTablebaseLinks();
  if (context.isMaster) RemoveWorkerPipes(context.instanceName);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    context.isMaster = false;
    ConnectUpstream(argv[1], argv[2]);
  }
  HandleTerminationSignals(ReleaseInstance);
  SetSearchInputHandler([] { CommandLoop(true); });
  CommandLoop(false);
}
