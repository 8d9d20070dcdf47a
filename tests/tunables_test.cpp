// The Modern search's named numbers: a tuning run sets them by name, within their ranges, and the
// engine reads them from its environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine_process.h"
#include "search/modern/tunables.h"

namespace {

struct TuneCase {
  const char* text;
  int refused;
  int aspirationDelta;  // afterwards
  int futilityBase;
};

TEST(ModernTunables, SetByNameWithinTheirRanges) {
  const ModernTunables defaults;
  const TuneCase CASES[] = {
      {"aspirationDelta=30", 0, 30, defaults.futilityBase},
      {"aspirationDelta=30,futilityBase=120", 0, 30, 120},
      {"aspirationDelta=31 futilityBase=121", 0, 31, 121},
      {"aspirationDelta=4", 1, defaults.aspirationDelta, defaults.futilityBase},  // below its range
      {"AspirationDelta=30", 1, defaults.aspirationDelta, defaults.futilityBase},
      {"noSuchNumber=3 futilityBase=99", 1, defaults.aspirationDelta, 99},
      {"aspirationDelta= futilityBase", 2, defaults.aspirationDelta, defaults.futilityBase},
      {"aspirationDelta=25x", 1, defaults.aspirationDelta, defaults.futilityBase},
      {"aspirationDelta=99999999999999999999", 1, defaults.aspirationDelta, defaults.futilityBase},
      {"", 0, defaults.aspirationDelta, defaults.futilityBase},
  };
  for (const TuneCase& c : CASES) {
    tunables = ModernTunables{};
    EXPECT_EQ(SetTunables(c.text), c.refused) << c.text;
    EXPECT_EQ(tunables.aspirationDelta, c.aspirationDelta) << c.text;
    EXPECT_EQ(tunables.futilityBase, c.futilityBase) << c.text;
  }
  tunables = ModernTunables{};
}

// The nodes of a Modern search of the start position to depth 9 by an engine started with the
// environment's QEL_TUNE set to `tune` (none when null).
long long ModernNodes(const char* tune) {
  if (tune) setenv("QEL_TUNE", tune, 1);
  EngineProcess engine = StartEngineWithoutBook();
  unsetenv("QEL_TUNE");
  Exchange(engine, {"setoption name Search value Modern", "position startpos"});
  SendToEngine(engine, "go depth 9");
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 30000);
  Quit(engine);
  long long nodes = -1;
  for (const std::string& line : lines)
    if (line.starts_with("info nodes ")) nodes = NumberAfter(line, "nodes");
  return nodes;
}

TEST(ModernTunables, EngineReadsThemFromItsEnvironment) {
  const long long plain = ModernNodes(nullptr);
  ASSERT_GT(plain, 1000);
  EXPECT_EQ(ModernNodes("noSuchNumber=1"), plain);
  EXPECT_NE(ModernNodes("reductionBase=150 lateMoveBase=8"), plain);
}

}  // namespace
