#include "workers/workers.h"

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

// A worker that has not read its pipe while it filled up, and for this long after, has stopped.
constexpr int WRITE_LIMIT_MS = 200;

// Set once a chain is complete, cleared when the master learns of a lost worker.
bool chainComplete = false;

bool MasterEnded() { return !ProcessRunning(InstanceMaster(context.instanceName)); }

void ReportLostWorker(int index) {
  chainComplete = false;
  SendLine("info string QEL lost worker %d, the search goes on with the processes left", index);
}

void LoseWorker(int index) {
  if (context.isMaster)
    ReportLostWorker(index);
  else
    MarkLostWorker(index);
}

void CloseDownstream() {
  ClosePipe(context.downstreamPipe);
  context.downstreamPipe = -1;
  context.forwardsDownstream = false;
}

// The downstream worker has died: the next one below it that still runs becomes this process's
// downstream worker (it offers its pipe again when its input ends).
void RelinkPast(int lostIndex) {
  CloseDownstream();
  LoseWorker(lostIndex);
  for (int index = lostIndex - 1; index >= 1 && !context.forwardsDownstream; index--) {
    context.downstreamPipe = ConnectToWorker(context.instanceName, index, RELINK_TIMEOUT_MS);
    if (context.downstreamPipe >= 0) {
      context.downstreamIndex = index;
      context.forwardsDownstream = true;
    } else {
      LoseWorker(index);
    }
  }
  RemoveWorkerPipes(context.instanceName);
}

// The downstream worker has stopped reading: it is cut off, and the workers below it with it,
// which hang on its pipe and never offer theirs.
void CutOffBelow() {
  CloseDownstream();
  for (int index = context.downstreamIndex; index >= 1; index--) LoseWorker(index);
}

}  // namespace

bool StartWorker(int k) {
  context.forwardsDownstream = false;
  if (k > 0) {
    DebugLine("Creating Remote Pipe");
    const char* failure = CreateWorkerPipe(context.instanceName, k);
    const int worker = failure == nullptr ? SpawnWorker(k, context.instanceName) : -1;
    DebugLine("Spawned (%d %s) %d", k, context.instanceName, worker);
    context.downstreamPipe = worker > 0 ? ConnectToWorker(context.instanceName, k, CONNECT_TIMEOUT_MS) : -1;
    context.downstreamIndex = k;
    context.forwardsDownstream = context.downstreamPipe >= 0;
    if (!context.forwardsDownstream) {
      if (worker > 0) EndProcessOf(worker);
      RemoveWorkerPipes(context.instanceName);
      if (failure == nullptr) failure = worker > 0 ? "it did not connect" : "it could not be run";
      SendLine("info string worker %d could not be started (%s), QEL goes on without it", k, failure);
    }
  } else {
    // The last process of the chain: every pipe is connected (or a master without workers has
    // none), nothing needs the folder any more.
    RemoveWorkerPipes(context.instanceName);
  }
  chainComplete = k <= 0 || context.forwardsDownstream;
  context.readsUpstream = !context.isMaster;
  return !context.isMaster;
}

void ConnectUpstream(const char* indexText, const char* instanceText) {
  RememberParent();
  context.processIndex = ReadNumber(indexText);
  // The index picks a slot of the statistics block; the name becomes part of file names.
  if (context.processIndex < 1 || context.processIndex >= MAX_PROCESS_COUNT || !IsInstanceName(instanceText))
    std::exit(1);
  std::snprintf(context.instanceName, sizeof context.instanceName, "%s", instanceText);
  LowerWorkerPriority(context.instanceName);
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
  while (context.forwardsDownstream) {
    switch (WriteToPipe(context.downstreamPipe, text, length, WRITE_LIMIT_MS)) {
      case PIPE_WRITTEN: return;
      case PIPE_READER_GONE: RelinkPast(context.downstreamIndex); break;
      case PIPE_STAYED_FULL: CutOffBelow(); return;
    }
  }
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

bool ChainComplete() { return chainComplete; }

void ReportLostWorkers() {
  const uint32_t lost = TakeLostWorkers();
  for (int index = 1; index < MAX_PROCESS_COUNT; index++)
    if (lost & (uint32_t(1) << index)) ReportLostWorker(index);
}
