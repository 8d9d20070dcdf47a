// qel-bench [--modern] [DEPTH]: the engine's bench (frontend/bench.h), with --modern under the
// Modern search: prints the total node count, the time and the speed. The search's own lines are
// dropped.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/options.h"
#include "frontend/bench.h"
#include "search/clockplan.h"

int main(int argc, char** argv) {
  // The positions alone, for the scaling benchmark that plays them over UCI.
  if (argc > 1 && std::strcmp(argv[1], "--positions") == 0) {
    for (int i = 0; i < BENCH_POSITION_COUNT; i++) std::printf("%s\n", BENCH_POSITIONS[i]);
    return 0;
  }
  const bool modern = argc > 1 && std::strcmp(argv[1], "--modern") == 0;
  if (modern) options.search = MODERN_SEARCH;
  const int depthArgument = modern ? 2 : 1;
  const int depth = argc > depthArgument ? std::atoi(argv[depthArgument]) : DEFAULT_BENCH_DEPTH;
  if (depth < 1 || depth > MAX_DEPTH_LIMIT) {
    std::fprintf(stderr, "usage: qel-bench [--modern] [DEPTH 1..%d] | qel-bench --positions\n", MAX_DEPTH_LIMIT);
    return 2;
  }
  const BenchResult result = RunBench(depth);
  std::printf("positions %d depth %d\n", BENCH_POSITION_COUNT, depth);
  std::printf("nodes %" PRId64 "\n", result.nodes);
  std::printf("time %.0f ms\n", result.elapsedMs);
  std::printf("nps %.0f\n", NodesPerSecond(result));
  return 0;
}
