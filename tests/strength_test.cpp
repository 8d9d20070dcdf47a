// Play at a chosen strength: the real qel binary with UCI_LimitStrength and UCI_Elo.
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

// The switch off, whatever the level: the search is the full one, node for node.
TEST(Strength, SwitchedOffSearchesTheSameNodes) {
  const std::string position = std::string("position fen ") + MIDDLEGAME;
  EngineProcess plain = StartEngineWithoutBook();
  Exchange(plain, {position});
  const long long expected = SearchedNodes(SearchUntilBestMove(plain, "go depth 7", 20000));
  ASSERT_GT(expected, 0);
  Quit(plain);

  EngineProcess switched = StartEngineWithoutBook();
  Exchange(switched, {LOWEST, LIMITED, "setoption name UCI_LimitStrength value false", position});
  EXPECT_EQ(SearchedNodes(SearchUntilBestMove(switched, "go depth 7", 20000)), expected);
  Quit(switched);
}

// The lowest level answers at once, with a legal move, and shows the GUI its one line only.
TEST(Strength, LowLevelAnswersSoonWithLegalMoves) {
  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {LOWEST, LIMITED, std::string("position fen ") + MIDDLEGAME});
  LoadFen(MIDDLEGAME);
  for (int search = 0; search < 8; search++) {
    const double start = NowMs();
    const Lines lines = SearchUntilBestMove(engine, "go movetime 5000", 7000);
    ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
    EXPECT_LT(NowMs() - start, 2000) << "a weak level spent the time of a strong one";
    EXPECT_NE(FindMove(BestMoveOf(lines.back()).c_str()), NO_MOVE) << lines.back();
    for (const std::string& line : lines) EXPECT_FALSE(Contains(line, " multipv ")) << line;
  }
  Quit(engine);
}

// The top level with the clock the whole search would have: the answer comes within it.
TEST(Strength, TopLevelKeepsTheClock) {
  if (SANITIZED_BUILD) GTEST_SKIP() << NEEDS_RELEASE_SPEED;
  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {HIGHEST, LIMITED, "setoption name Clock Reserve value 0", "position startpos moves d2d4 d7d5"});
  const double start = NowMs();
  const Lines lines = SearchUntilBestMove(engine, "go wtime 1000 btime 1000", 3000);
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  // No deadline passes half of the clock; a few milliseconds for the answer to come.
  EXPECT_LT(NowMs() - start, 500 + 50);
  Quit(engine);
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
  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {LOWEST, LIMITED});
  for (const Case& c : cases) {
    Exchange(engine, {c.position});
    const Lines lines = SearchUntilBestMove(engine, "go wtime 10000 btime 10000", 5000);
    ASSERT_FALSE(lines.empty()) << c.position;
    EXPECT_EQ(lines.back().substr(0, std::string(c.answer).size()), c.answer) << c.position;
  }
  Quit(engine);
}

}  // namespace
