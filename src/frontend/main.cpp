// qel: a master when started with anything but exactly two arguments, a worker otherwise; the
// bench, a usage and the engine's name for the command lines of engine-testing frameworks.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/options.h"
#include "frontend/bench.h"
#include "frontend/commandloop.h"
#include "platform/platform.h"
#include "platform/workerpipes.h"
#include "search/clockplan.h"
#include "search/driver.h"
#include "search/inputpoll.h"
#include "search/sharedtables.h"
#include "tablebase/tablebase.h"
#include "workers/workers.h"

namespace {

// However the process ends (a signal, a fault), nothing of the instance stays behind: each process
// lets go of the tables and removes the tablebase links it was making, the master also removes
// the names of the tables and the pipe folder.
void ReleaseInstance() {
  ReleaseSharedTables();
  RemoveTablebaseLinks();
  if (context.isMaster) ReleaseInstanceFolder();
}

void PrintUsage() {
  std::printf(
      "%s, a UCI chess engine: start it without arguments and speak UCI on its standard input.\n"
      "  qel bench [DEPTH]  searches the bench positions (depth %d unless given), ends with \"N nodes M nps\"\n"
      "  qel --help         this text\n"
      "  qel --version      the engine's name\n"
      "  qel --tunables     the Modern search's named numbers: name, value, least, most\n"
      "Set in the environment, QEL_TUNE=\"NAME=VALUE ...\" changes those numbers (for tuning runs).\n",
      ENGINE_NAME, DEFAULT_BENCH_DEPTH);
}

// "qel bench [DEPTH]"; a worker's first argument is always its decimal index, never "bench".
int Bench(int argc, char** argv) {
  const int depth = argc > 2 ? std::atoi(argv[2]) : DEFAULT_BENCH_DEPTH;
  if (depth < 1 || depth > MAX_DEPTH_LIMIT) {
    std::fprintf(stderr, "usage: qel bench [DEPTH 1..%d]\n", MAX_DEPTH_LIMIT);
    return 2;
  }
  const BenchResult result = RunBench(depth);
  std::printf("positions %d depth %d time %.0f ms\n", BENCH_POSITION_COUNT, depth, result.elapsedMs);
  std::printf("%" PRId64 " nodes %.0f nps\n", result.nodes, NodesPerSecond(result));
  return 0;
}

bool Is(const char* argument, const char* word) { return std::strcmp(argument, word) == 0; }

// A tuning run's values reach the master and, through the environment they inherit, its workers.
void TuneFromEnvironment() {
  const char* text = std::getenv("QEL_TUNE");
  if (text && SetSearchTunables(text) > 0) std::fprintf(stderr, "qel: QEL_TUNE holds words it could not use\n");
}

void PrintTunable(const char* name, int value, int min, int max) {
  std::printf("%s %d %d %d\n", name, value, min, max);
}

}  // namespace

int main(int argc, char** argv) {
  // A check of tablebase files on Windows runs in this program started again.
  if (int exitCode; RunIsolatedChild(argc, argv, exitCode)) return exitCode;
  TuneFromEnvironment();
  if ((argc == 2 || argc == 3) && Is(argv[1], "bench")) return Bench(argc, argv);
  if (argc == 2 && Is(argv[1], "--help")) {
    PrintUsage();
    return 0;
  }
  if (argc == 2 && Is(argv[1], "--tunables")) {
    ListSearchTunables(PrintTunable);
    return 0;
  }
  if (argc == 2 && Is(argv[1], "--version")) {
    std::printf("%s\n", ENGINE_NAME);
    return 0;
  }
  if (argc == 3) {
    context.isMaster = false;
    ConnectUpstream(argv[1], argv[2]);
  }
  // What engines that were killed left in the temporary folder: tablebase links, pipe folders.
  if (context.isMaster)
    for (const char* prefix : {"qel-syzygy-", "qel-tables-", "qel-"}) RemoveStaleFolders(prefix);
  HandleTerminationSignals(ReleaseInstance);
  SetSearchInputHandler([] { CommandLoop(true); });
  CommandLoop(false);
}
