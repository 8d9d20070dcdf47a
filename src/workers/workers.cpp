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
#include "workers/statistics.h"

namespace {

// A worker that has not connected by then is not coming.
constexpr int CONNECT_TIMEOUT_MS = 5000;
// A worker below a dead one offers its pipe again at once; one that has not done so by then is
// taken for dead as well.
constexpr int RELINK_TIMEOUT_MS = 1000;
// How long a process waits for the chain below it to end after "quit".
constexpr int CHAIN_END_TIMEOUT_MS = 3000;

// Only decimal digits may become part of a pipe or mapping name.
bool InstanceNameIsValid(const char* name) {
  const size_t length = std::strlen(name);
  if (length == 0 || length > INSTANCE_NAME_MAX) return false;
  for (size_t i = 0; i < length; i++)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The master of the instance: its process id is the instance name modulo the stride.
bool MasterEnded() {
  const long long instance = std::atoll(context.instanceName);
  return !ProcessRunning(int(instance % INSTANCE_NAME_STRIDE));
}

void ReportLostWorker(int index) {
  SendLine("info string QEL lost worker %d, the search goes on with the processes left", index);
}

// The downstream worker has died: the next one below it that still runs becomes this process's
// downstream worker (it offers its pipe again when its input ends).
void RelinkPast(int lostIndex) {
  ClosePipe(context.downstreamPipe);
  context.downstreamPipe = -1;
  context.forwardsDownstream = false;
  if (context.isMaster)
    ReportLostWorker(lostIndex);
  else
    MarkLostWorker(lostIndex);
  for (int index = lostIndex - 1; index >= 1 && !context.forwardsDownstream; index--) {
    context.downstreamPipe = ConnectToWorker(context.instanceName, index, RELINK_TIMEOUT_MS);
    if (context.downstreamPipe >= 0) {
      context.downstreamIndex = index;
      context.forwardsDownstream = true;
    } else if (context.isMaster) {
      ReportLostWorker(index);
    } else {
      MarkLostWorker(index);
    }
  }
  RemoveWorkerPipes(context.instanceName);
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
    context.downstreamIndex = k;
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

bool RejoinChain() {
  if (context.isMaster || MasterEnded()) return false;
  ClosePipe(context.upstreamPipe);
  context.upstreamPipe = OfferUpstreamPipe(context.instanceName, context.processIndex, MasterEnded);
  if (context.upstreamPipe < 0) return false;
  ReadInputFrom(context.upstreamPipe);
  return true;
}

void ForwardLine(const char* line) {
  if (!context.forwardsDownstream) return;
  static char text[LINE_BUFFER_MAX + 2];
  std::snprintf(text, sizeof text, "%s\n", line);
  WriteDownstream(text);
}

void WriteDownstream(const char* text) {
  const int length = int(std::strlen(text));
  while (context.forwardsDownstream && !WriteToPipe(context.downstreamPipe, text, length))
    RelinkPast(context.downstreamIndex);
}

void AwaitChainEnd() {
  if (context.forwardsDownstream) AwaitReaderGone(context.downstreamPipe, CHAIN_END_TIMEOUT_MS);
}

void StopWorkers() {
  if (!context.forwardsDownstream) return;
  WriteDownstream("stop\nquit\n");
  AwaitChainEnd();
  DebugLine("processes killed");
  ClosePipe(context.downstreamPipe);
  context.downstreamPipe = -1;
  context.forwardsDownstream = false;
}

void ReportLostWorkers() {
  const uint32_t lost = TakeLostWorkers();
  for (int index = 1; index < MAX_PROCESS_COUNT; index++)
    if (lost & (uint32_t(1) << index)) ReportLostWorker(index);
}
