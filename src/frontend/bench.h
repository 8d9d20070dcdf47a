// The engine's bench: a fixed set of positions searched to a fixed depth with fresh tables. Its
// total node count is a signature of what the search and the evaluation do.
#pragma once
#include <cstdint>

constexpr int DEFAULT_BENCH_DEPTH = 8;

extern const char* const BENCH_POSITIONS[];
extern const int BENCH_POSITION_COUNT;

struct BenchResult {
  int64_t nodes;
  double elapsedMs;  // searching only, not setting up the tables
};

// Searches every bench position to `depth` (1 to MAX_DEPTH_LIMIT); the search's own lines are
// dropped from then on.
BenchResult RunBench(int depth);

inline double NodesPerSecond(const BenchResult& result) {
  return result.elapsedMs > 0 ? double(result.nodes) * 1000.0 / result.elapsedMs : 0.0;
}
