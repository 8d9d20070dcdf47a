// The bench's node count is a signature of a search: it moves only when that search does. A
// change that alters a search on purpose updates its number here and says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

constexpr int SIGNATURE_DEPTH = 5;
constexpr long long CLASSIC_SIGNATURE = 348517;
constexpr int MODERN_SIGNATURE_DEPTH = 8;
constexpr long long MODERN_SIGNATURE = 111053;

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

// What engine-testing frameworks run: `qel bench` ends with the signature and the speed, as
// qel-bench counts it.
TEST(BenchSignature, TheEngineBenchesOnItsCommandLine) {
  const std::string output = CommandOutput(std::string(QEL_BINARY) + " bench " + std::to_string(SIGNATURE_DEPTH));
  EXPECT_TRUE(
      std::regex_search(output, std::regex("\\n" + std::to_string(CLASSIC_SIGNATURE) + " nodes [0-9]+ nps\\n$")))
      << output;
  EXPECT_EQ(CommandOutput(std::string(QEL_BINARY) + " --version"), "QEL 5 for Morva\n");
  EXPECT_TRUE(CommandOutput(std::string(QEL_BINARY) + " --help").find("qel bench [DEPTH]") != std::string::npos);
}

}  // namespace
