// Play at a chosen strength: the real qel binary with UCI_LimitStrength and UCI_Elo, under both
// searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"
#include "search/strength.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

const std::string LOWEST = "setoption name UCI_Elo value " + std::to_string(LEVEL_ELO_MIN);
const std::string HIGHEST = "setoption name UCI_Elo value " + std::to_string(LEVEL_ELO_MAX);
constexpr char LIMITED[] = "setoption name UCI_LimitStrength value true";
constexpr char MIDDLEGAME[] = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9";
const std::string AT_MIDDLEGAME = std::string("position fen ") + MIDDLEGAME;
const char* const SEARCHES[] = {"Classic", "Modern"};

EngineProcess StartSearch(const char* search, const Lines& setup) {
  EngineProcess engine = StartEngineWithoutBook();
  Lines lines = {std::string("setoption name Search value ") + search};
  lines.insert(lines.end(), setup.begin(), setup.end());
  Exchange(engine, lines);
  return engine;
}

Lines SearchUntilBestMove(EngineProcess& engine, const std::string& go, int timeoutMs) {
  SendToEngine(engine, go);
  return ReadUntilPrefix(engine, "bestmove", timeoutMs);
}

// The nodes of the totals line that ends a search.
long long SearchedNodes(const Lines& lines) {
  for (const std::string& line : lines)
    if (line.starts_with("info nodes ") && Contains(line, " time ")) return NumberAfter(line, "nodes");
  return -1;
}

// The nodes of one search of the middlegame by a fresh engine set up with `setup`.
long long NodesOfSearch(const char* search, const Lines& setup, const std::string& go) {
  Lines lines = setup;
  lines.push_back(AT_MIDDLEGAME);
  EngineProcess engine = StartSearch(search, lines);
  const long long nodes = SearchedNodes(SearchUntilBestMove(engine, go, 30000));
  Quit(engine);
  return nodes;
}

TEST(Strength, OptionsHoldToTheirRange) {
  EngineProcess engine = StartUciEngine();
  const std::string range = std::to_string(LEVEL_ELO_MIN) + " to " + std::to_string(LEVEL_ELO_MAX);
  EXPECT_EQ(Exchange(engine, {"setoption name UCI_Elo value 400"}),
            Lines{"info string UCI_Elo 400 is outside " + range + ", using " + std::to_string(LEVEL_ELO_MIN)});
  EXPECT_EQ(Exchange(engine, {"setoption name uci_elo value 9000"}),
            Lines{"info string UCI_Elo 9000 is outside " + range + ", using " + std::to_string(LEVEL_ELO_MAX)});
  EXPECT_EQ(Exchange(engine, {LIMITED, "setoption name UCI_LimitStrength value false"}), Lines{});
  Quit(engine);
}

// Under either search: with the switch off, whatever the level, and at the top level, the highest
// that a search keeps, the search is the full one, node for node; a level below searches a small
// part of that.
TEST(Strength, LevelsBoundTheSearchOfEitherSearch) {
  for (const char* search : SEARCHES) {
    const long long full = NodesOfSearch(search, {}, "go depth 9");
    ASSERT_GT(full, 0) << search;
    EXPECT_EQ(NodesOfSearch(search, {LOWEST, LIMITED, "setoption name UCI_LimitStrength value false"}, "go depth 9"),
              full)
        << search;
    EXPECT_EQ(NodesOfSearch(search, {HIGHEST, LIMITED}, "go depth 9"), full) << search;
    const long long lowest = NodesOfSearch(search, {LOWEST, LIMITED}, "go depth 9");
    EXPECT_GT(lowest, 0) << search;
    EXPECT_LT(lowest * 20, full) << search;
    // A level's budget ends its search long before a long clock would.
    EXPECT_LT(NodesOfSearch(search, {LOWEST, LIMITED}, "go movetime 3000") * 20, full) << search;
  }
}

// The lowest level plays legal moves, chosen among its lines, and shows the GUI its one line only.
TEST(Strength, LowLevelPlaysLegalMovesAndShowsOneLine) {
  LoadFen(MIDDLEGAME);
  for (const char* search : SEARCHES) {
    EngineProcess engine = StartSearch(search, {LOWEST, LIMITED, AT_MIDDLEGAME});
    for (int round = 0; round < 8; round++) {
      const Lines lines = SearchUntilBestMove(engine, "go wtime 10000 btime 10000", 12000);
      ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove")) << search;
      EXPECT_NE(FindMove(BestMoveOf(lines.back()).c_str()), NO_MOVE) << search << ": " << lines.back();
      for (const std::string& line : lines) EXPECT_FALSE(Contains(line, " multipv ")) << search << ": " << line;
    }
    Quit(engine);
  }
}

// The answers without a choice: no move, or one.
TEST(Strength, LevelAnswersWithoutAChoice) {
  struct Case {
    const char* position;
    const char* answer;
  };
  const Case cases[] = {
      {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "bestmove 0000"},
      {"position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1", "bestmove 0000"},
      {"position fen 7k/8/8/8/8/8/1r6/K7 w - - 0 1", "bestmove a1b2"},
  };
  for (const char* search : SEARCHES) {
    EngineProcess engine = StartSearch(search, {LOWEST, LIMITED});
    for (const Case& c : cases) {
      Exchange(engine, {c.position});
      const Lines lines = SearchUntilBestMove(engine, "go wtime 10000 btime 10000", 5000);
      ASSERT_FALSE(lines.empty()) << search << ": " << c.position;
      EXPECT_EQ(lines.back().substr(0, std::string(c.answer).size()), c.answer) << search << ": " << c.position;
    }
    Quit(engine);
  }
}

}  // namespace
