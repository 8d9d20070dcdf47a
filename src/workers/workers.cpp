#include "workers/workers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "base/pattern.h"
#include "platform/platform.h"
#include "platform/workerpipes.h"

namespace {

// A worker that has not connected by then is not coming.
constexpr int CONNECT_TIMEOUT_MS = 5000;

// Only decimal digits may become part of a pipe or mapping name.
bool InstanceNameIsValid(const char* name) {
  const size_t length = std::strlen(name);
  if (length == 0 || length > INSTANCE_NAME_MAX) return false;
  for (size_t i = 0; i < length; i++)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

bool StartWorker(int k) {
  context.forwardsDownstream = false;
  if (k > 0) {
    DebugLine("Creating Remote Pipe");
    const bool created = CreateWorkerPipe(context.instanceName, k);
    const int worker = created ? SpawnWorker(k, context.instanceName) : -1;
    DebugLine("Spawned (%d %s) %d", k, context.instanceName, worker);
    context.downstreamPipe = worker > 0 ? ConnectToWorker(context.instanceName, k, CONNECT_TIMEOUT_MS) : -1;
    context.forwardsDownstream = context.downstreamPipe >= 0;
    if (!context.forwardsDownstream) {
      if (worker > 0) EndProcessOf(worker);
      RemoveWorkerPipes(context.instanceName);
      SendLine("info string worker %d could not be started, QEL goes on without it", k);
    }
  } else if (!context.isMaster) {
    // The last worker of the chain: every pipe is connected, nothing needs the folder any more.
    RemoveWorkerPipes(context.instanceName);
  }
  context.readsUpstream = !context.isMaster;
  return !context.isMaster;
}

void ConnectUpstream(const char* indexText, const char* instanceText) {
  RememberParent();
  context.processIndex = ReadNumber(indexText);
  // The index picks a slot of the statistics block; the name becomes part of file names.
  if (context.processIndex < 1 || context.processIndex >= MAX_PROCESS_COUNT || !InstanceNameIsValid(instanceText))
    std::exit(1);
  std::snprintf(context.instanceName, sizeof context.instanceName, "%s", instanceText);
  context.upstreamPipe = ConnectToUpstream(context.instanceName, context.processIndex, ParentEnded);
  if (context.upstreamPipe < 0) std::exit(0);
  ReadInputFrom(context.upstreamPipe);
  StartWorker(context.processIndex - 1);
}

void ForwardLine(const char* line) {
  if (!context.forwardsDownstream) return;
  // The master restarts its workers itself on a Hash change.
  if (context.isMaster && std::strncmp(line, "setoption name Hash value", 25) == 0) return;
  char text[4096 + 1024 + 2];
  std::snprintf(text, sizeof text, "%s\n", line);
  WriteDownstream(text);
}

void WriteDownstream(const char* text) {
  if (!context.forwardsDownstream) return;
  if (!WriteToPipe(context.downstreamPipe, text, int(std::strlen(text)))) {
    ClosePipe(context.downstreamPipe);
    context.downstreamPipe = -1;
    context.forwardsDownstream = false;
  }
}

void StopWorkers() {
  if (!context.forwardsDownstream) return;
  WriteDownstream("stop\nquit\n");
  DebugLine("processes killed");
  ClosePipe(context.downstreamPipe);
  context.downstreamPipe = -1;
  context.forwardsDownstream = false;
}

void SendRestartLines(int hashMb) {
  if (!context.forwardsDownstream) return;
  char line[NALIMOV_PATH_MAX + 64];
  WriteDownstream("uci\n");
  std::snprintf(line, sizeof line, "setoption name Hash value %d\n", hashMb);
  WriteDownstream(line);
  if (options.nalimovCacheMb != 0) {
    std::snprintf(line, sizeof line, "setoption name NalimovCache value %d\n", options.nalimovCacheMb);
    WriteDownstream(line);
  }
  std::snprintf(line, sizeof line, "setoption name NalimovPath value %s\n", options.nalimovPath);
  WriteDownstream(line);
  DebugLine("p&p pipe (%d): %s", context.downstreamPipe, "uci\n");
  DebugLine("processes created");
}
