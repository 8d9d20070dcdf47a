// Tablebase access against the 3-man Gaviota tables of the gaviotatb package.
#include "tablebase/tablebase.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/resource.h>
#endif

#include <cstring>
#include <string>

#include "base/options.h"
#include "board/position.h"
#include "board/setup.h"
#include "engine_process.h"
#include "search/startup.h"

namespace {

const char TABLES[] = "/usr/share/gaviotatb/gtb4";
const char MATE_IN_ONE[] = "k7/8/1K6/8/8/8/8/2Q5 w - - 0 1";  // Qc8#

// Sets NalimovPath and runs the initialisation as the front end does; returns the count.
int UseFolder(const char* path) {
  std::strncpy(options.nalimovPath, path, OPTION_TEXT_MAX);
  options.nalimovPath[OPTION_TEXT_MAX] = '\0';
  options.tablebasePieces = InitTablebases(0);
  return options.tablebasePieces;
}

int Probe(const char* fen) {
  SetupFromFen(fen);
  return ProbeTablebase(pos.rootSide, pos.rootEpSquare);
}

class TablebaseTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { InitTables(); }
  void SetUp() override { options.useNalimov = true; }
};

TEST_F(TablebaseTest, EachCompressionSchemeIsFoundAndDecoded) {
  for (const char* folder : {"/usr/share/gaviotatb/gtb1", "/usr/share/gaviotatb/gtb2", "/usr/share/gaviotatb/gtb3",
                             "/usr/share/gaviotatb/gtb4"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(UseFolder(folder), 3);
    EXPECT_EQ(Probe(MATE_IN_ONE), 29998);
  }
}

TEST_F(TablebaseTest, ProbeValues) {
  const struct {
    const char* fen;
    int value;
  } CASES[] = {
      {MATE_IN_ONE, 29998},
      {"K7/8/1k6/8/8/8/8/2q5 b - - 0 1", 29998},   // the same with colours exchanged
      {"k7/7Q/1K6/8/8/8/8/8 b - - 0 1", -29998},   // the loser to move: Kb8 Qb7#
      {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", -30000},  // checkmated
      {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", 0},      // KPK draw
      {"k7/1Q6/1K6/8/8/8/8/8 w - - 0 1", 30000},   // the side not to move is in check
      {"k7/8/1K6/8/8/8/8/2Q4r w - - 0 1", 30000},  // four men, tables of three
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 30000},
  };
  ASSERT_EQ(UseFolder(TABLES), 3);
  ResetTablebaseProbes();
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(Probe(c.fen), c.value);
  }
  EXPECT_EQ(TablebaseProbes(), int(std::size(CASES)));
}

TEST_F(TablebaseTest, PathWithoutTablesGivesNone) {
  const struct {
    const char* path;
    int men;
    int value;
  } CASES[] = {
      {"/nonexistent/gaviota", 0, 30000},
      {"", 0, 30000},
      {"<empty>", 0, 30000},
      {"/usr/share/gaviotatb", 0, 30000},  // a folder, but no tables in it
      {TABLES, 3, 29998},                  // and back again after the library was shut
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(UseFolder(TABLES), 3);
    EXPECT_EQ(UseFolder(c.path), c.men);
    EXPECT_EQ(Probe(MATE_IN_ONE), c.value);
    // Even a caller that keeps the old count gets no value from tables that are gone.
    options.tablebasePieces = 3;
    EXPECT_EQ(Probe(MATE_IN_ONE), c.value);
  }
}

TEST_F(TablebaseTest, RootInTablebases) {
  const struct {
    const char* fen;
    bool useNalimov;
    bool inTables;
  } CASES[] = {
      {MATE_IN_ONE, true, true},
      {MATE_IN_ONE, false, false},
      {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", true, true},  // a draw is a value too
      {"k7/1Q6/1K6/8/8/8/8/8 w - - 0 1", true, false},  // illegal: no value
      {"k7/8/1K6/8/8/8/8/2Q4r w - - 0 1", true, false},
  };
  ASSERT_EQ(UseFolder(TABLES), 3);
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.fen);
    options.useNalimov = c.useNalimov;
    SetupFromFen(c.fen);
    EXPECT_EQ(RootInTablebases(pos.rootSide, pos.rootEpSquare), c.inTables);
  }
  UseFolder("");
  SetupFromFen(MATE_IN_ONE);
  EXPECT_FALSE(RootInTablebases(pos.rootSide, pos.rootEpSquare));
}

// Standard output is the UCI channel: the library must not write there, first set-up or later.
TEST_F(TablebaseTest, LibraryWritesNothingToStandardOutput) {
  testing::internal::CaptureStdout();
  UseFolder(TABLES);
  Probe(MATE_IN_ONE);
  UseFolder("/usr/share/gaviotatb/gtb1");
  Probe(MATE_IN_ONE);
  UseFolder("/nonexistent");
  UseFolder(TABLES);
  Probe("8/8/8/8/8/4k3/4P3/4K3 w - - 0 1");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

#ifdef __linux__
// A cache that cannot be had ends the process with exit code 1 and no message. The address space
// is limited so that the allocation fails whatever the machine's overcommit setting.
void InitWithImpossibleCache() {
  const rlim_t room = rlim_t(8) << 30;
  const rlimit limit{room, room};
  setrlimit(RLIMIT_AS, &limit);
  std::strncpy(options.nalimovPath, TABLES, OPTION_TEXT_MAX);
  InitTablebases(2147483647);  // 2 TB
}

TEST_F(TablebaseTest, CacheThatCannotBeHadEndsTheProcess) {
  if (!ADDRESS_SPACE_LIMITS_HOLD) GTEST_SKIP() << NO_ADDRESS_SPACE_LIMIT;
  EXPECT_EXIT(InitWithImpossibleCache(), testing::ExitedWithCode(1), "^$");
}
#endif

}  // namespace
