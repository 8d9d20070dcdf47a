// Whole sequences of UCI lines through the engine's own command loop, from "uci" on, as a GUI
// would send them (any line ends, any commands, in a search or not). The process ends of the
// engine ("quit", the end of the input, a command refused in a search) return to the target
// instead, its pauses take no time, and every search stops at its first input poll.
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/options.h"
#include "frontend/commandloop.h"
#include "frontend/position_command.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "search/limits.h"
#include "search/inputpoll.h"
#include "search/searchstate.h"
#include "search/clockplan.h"

namespace {

std::jmp_buf processEnd;
bool inEngine = false;
pid_t targetProcess;  // a child that the engine forks (the table check) ends as it would

// One line a poll, as in the engine; then the search ends, so that every input runs quickly.
void PollThenStop() {
  CommandLoop(true);
  run.searching = 0;
}

// Whether the input holds the Threads option's name, written in any case.
bool NamesThreads(const uint8_t* data, size_t size) {
  static const char THREADS[] = "threads";
  constexpr size_t LENGTH = sizeof THREADS - 1;
  for (size_t at = 0; at + LENGTH <= size; at++)
    if (strncasecmp(reinterpret_cast<const char*>(data + at), THREADS, LENGTH) == 0) return true;
  return false;
}

}  // namespace

// The link wraps exit() and SleepMs(): the engine's ends come back here, libFuzzer's own do not.
extern "C" [[noreturn]] void __real_exit(int code);
extern "C" [[noreturn]] void __wrap_exit(int code) {
  if (inEngine && getpid() == targetProcess) std::longjmp(processEnd, 1);
  __real_exit(code);
}
extern "C" void __wrap__Z7SleepMsi(int) {}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareFuzzProcess();
  std::snprintf(context.instanceName, sizeof context.instanceName, "%d", ProcessId());
  SetSearchInputHandler(PollThenStop);
  targetProcess = getpid();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // More processes would start this program again as workers: the target stays one process.
  if (NamesThreads(data, size)) return 0;
  // The lines come from a file in memory, which reads and polls as a pipe whose writer is done.
  const int input = memfd_create("uci-lines", MFD_CLOEXEC);
  static const char FIRST[] = "uci\n";
  if (input < 0 || write(input, FIRST, sizeof FIRST - 1) < 0 || write(input, data, size) < 0) std::abort();
  lseek(input, 0, SEEK_SET);
  ReadInputFrom(input);
  options = EngineOptions{};
  limits = SearchLimits{};
  clockPlan = ClockPlan{};
  positionCommand.lastGamePly = 999;
  inEngine = true;
  if (setjmp(processEnd) == 0) CommandLoop(false);
  inEngine = false;
  close(input);
  return 0;
}
