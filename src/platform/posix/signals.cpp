#include <signal.h>

#include <initializer_list>

#include "platform/platform.h"

namespace {

void (*cleanupOnSignal)() = nullptr;

// A fault from a stack that has run out still finds room for the cleanup.
alignas(16) char signalStack[64 * 1024];

void EndOnSignal(int signalNumber) {
  if (cleanupOnSignal) cleanupOnSignal();
  cleanupOnSignal = nullptr;  // a fault inside the cleanup must not run it again
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);  // delivered once the handler returns: the usual end and status
}

}  // namespace

void HandleTerminationSignals(void (*cleanup)()) {
  cleanupOnSignal = cleanup;
  signal(SIGPIPE, SIG_IGN);
  stack_t alternate{};
  alternate.ss_sp = signalStack;
  alternate.ss_size = sizeof signalStack;
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_handler = EndOnSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL})
    sigaction(signalNumber, &action, nullptr);
}
