// The bench's node count is a signature of the Classic search: it moves only when that search
// does. A change that alters the search on purpose updates the number here and says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr int SIGNATURE_DEPTH = 5;
constexpr long long CLASSIC_SIGNATURE = 348517;

std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  return output;
}

TEST(BenchSignature, ClassicSearchKeepsItsNodeCount) {
  const std::string output = CommandOutput(std::string(QEL_BENCH_BINARY) + " " + std::to_string(SIGNATURE_DEPTH));
  long long nodes = -1;
  const size_t found = output.find("nodes ");
  if (found != std::string::npos) nodes = std::stoll(output.substr(found + 6));
  EXPECT_EQ(nodes, CLASSIC_SIGNATURE) << output;
}

}  // namespace
