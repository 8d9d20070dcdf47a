// The bench's node count is a signature of a search: it moves only when that search does. A
// change that alters a search on purpose updates its number here and says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr int SIGNATURE_DEPTH = 5;
constexpr long long CLASSIC_SIGNATURE = 348517;
constexpr int MODERN_SIGNATURE_DEPTH = 8;
constexpr long long MODERN_SIGNATURE = 133749;

std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  return output;
}

// The node count that qel-bench prints with these arguments, -1 if it prints none.
long long BenchNodes(const std::string& arguments) {
  const std::string output = CommandOutput(std::string(QEL_BENCH_BINARY) + " " + arguments);
  const size_t found = output.find("nodes ");
  return found == std::string::npos ? -1 : std::stoll(output.substr(found + 6));
}

TEST(BenchSignature, ClassicSearchKeepsItsNodeCount) {
  EXPECT_EQ(BenchNodes(std::to_string(SIGNATURE_DEPTH)), CLASSIC_SIGNATURE);
}

TEST(BenchSignature, ModernSearchKeepsItsNodeCount) {
  EXPECT_EQ(BenchNodes("--modern " + std::to_string(MODERN_SIGNATURE_DEPTH)), MODERN_SIGNATURE);
}

}  // namespace
