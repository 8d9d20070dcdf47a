#include <signal.h>

#include <initializer_list>

#include "platform/platform.h"

namespace {

void (*cleanupOnSignal)() = nullptr;

void EndOnSignal(int signalNumber) {
  if (cleanupOnSignal) cleanupOnSignal();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

void HandleTerminationSignals(void (*cleanup)()) {
  cleanupOnSignal = cleanup;
  signal(SIGPIPE, SIG_IGN);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) signal(signalNumber, EndOnSignal);
}
