// Faults that users and audits found, each through the real qel binary: one table of cases, every
// case in a fresh engine, every exchange with a time-out. A row is self-contained: its lines, its
// searches and what their answers must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;

struct RegressionCase {
  std::string name;
  // Sent in order; after each "go" the case waits up to `answerWithinMs` for its best move.
  Lines script;
  int answerWithinMs;
  // The output of each search, from its "go" to its best move, in order.
  std::function<void(const std::vector<Lines>& searches)> check;
  // The searches it runs under.
  std::vector<std::string> under = {"Classic", "Modern"};
};

// The score of a root report in centipawns (a mate counts as a large value), or `none`.
long long CentipawnsOf(const std::string& line, long long none = -1000000) {
  const std::vector<std::string> words = Words(line);
  for (size_t i = 0; i + 2 < words.size(); i++) {
    if (words[i] != "score") continue;
    if (words[i + 1] == "cp") return std::stoll(words[i + 2]);
    if (words[i + 1] == "mate") return std::stoll(words[i + 2]) > 0 ? 100000 : -100000;
  }
  return none;
}

// A position searched to `depth`; the last root report's score lies within [low, high].
RegressionCase ScoreWithin(const std::string& name, const Lines& setup, const std::string& depth, long long low,
                           long long high) {
  Lines script = setup;
  script.push_back("go depth " + depth);
  return {name, script, 20000, [low, high](const std::vector<Lines>& searches) {
            const std::string report = LastRootReport(searches.back());
            ASSERT_FALSE(report.empty());
            EXPECT_GE(CentipawnsOf(report), low) << report;
            EXPECT_LE(CentipawnsOf(report), high) << report;
          }};
}

// A search that must come to its best move; nothing else is asked of it.
RegressionCase Answers(const std::string& name, const Lines& setup, const std::string& go, int withinMs) {
  Lines script = setup;
  script.push_back(go);
  return {name, script, withinMs, [](const std::vector<Lines>&) {}};
}

// The node count of a search's final totals.
long long FinalNodes(const Lines& out) {
  for (auto line = out.rbegin(); line != out.rend(); ++line)
    if (line->starts_with("info nodes ") && Contains(*line, " time ")) return NumberAfter(*line, "nodes");
  return -1;
}

// The same search in a fresh engine and after another game and "ucinewgame": under Modern the
// second counts the nodes of the first (nothing of the game before is left), under Classic it
// profits from the tables of the game before.
RegressionCase NewGame(const std::string& search) {
  const std::string position = "position startpos moves e2e4";
  const bool fresh = search == "Modern";
  return {"ucinewgame after another game",
          {position, "go depth 9", "position startpos moves d2d4 d7d5 c2c4", "go depth 8", "ucinewgame", position,
           "go depth 9"},
          30000,
          [fresh](const std::vector<Lines>& searches) {
            const long long first = FinalNodes(searches[0]);
            const long long again = FinalNodes(searches[2]);
            ASSERT_GT(first, 0);
            if (fresh)
              EXPECT_EQ(again, first);
            else
              EXPECT_NE(again, first);
          },
          {search}};
}

bool IsBound(const std::string& line) { return Contains(line, "lowerbound") || Contains(line, "upperbound"); }

// The last line of a search that carries a score.
std::string LastScoreLine(const Lines& out) {
  for (auto line = out.rbegin(); line != out.rend(); ++line)
    if (Contains(*line, " score ")) return *line;
  return "";
}

// The last score of a search, however it ends, and the end of each iteration it completed: a
// line with the exact score, its depth and its line. `depth` 0: a search cut short.
RegressionCase ExactLastScore(const std::string& name, const std::string& go, int depth) {
  return {name,
          {"position startpos moves d2d4 d7d5 c2c4 e7e6 b1c3", go},
          30000,
          [depth](const std::vector<Lines>& searches) {
            const Lines& out = searches.back();
            const std::string last = LastScoreLine(out);
            EXPECT_FALSE(IsBound(last)) << last;
            EXPECT_TRUE(Contains(last, " depth ") && Contains(last, " pv ")) << last;
            for (int iteration = 1; iteration <= depth; iteration++) {
              const std::string start = "info depth " + std::to_string(iteration) + " seldepth ";
              const bool ended = std::any_of(out.begin(), out.end(), [&start](const std::string& line) {
                return line.starts_with(start) && Contains(line, " score ") && Contains(line, " pv ") && !IsBound(line);
              });
              EXPECT_TRUE(ended) << "no exact line at the end of iteration " << iteration;
            }
          }};
}

// The win/draw/loss words of a score line, {-1} when it has none.
std::vector<int> WdlOf(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  for (size_t i = 0; i + 3 < words.size(); i++)
    if (words[i] == "wdl") return {std::stoi(words[i + 1]), std::stoi(words[i + 2]), std::stoi(words[i + 3])};
  return {-1};
}

// With UCI_ShowWDL every score line carries three per mille figures that add up; `expected`, when
// given, is what each line must say (a table or a mate decides).
RegressionCase ShowsWdl(const std::string& name, const Lines& setup, const std::string& go,
                        const std::vector<int>& expected) {
  Lines script = {"setoption name UCI_ShowWDL value true"};
  script.insert(script.end(), setup.begin(), setup.end());
  script.push_back(go);
  return {name, script, 20000, [expected](const std::vector<Lines>& searches) {
            int lines = 0;
            for (const std::string& line : searches.back()) {
              if (!Contains(line, " score ")) continue;
              lines++;
              const std::vector<int> wdl = WdlOf(line);
              ASSERT_EQ(wdl.size(), 3u) << line;
              EXPECT_EQ(wdl[0] + wdl[1] + wdl[2], 1000) << line;
              for (int figure : wdl) EXPECT_TRUE(figure >= 0 && figure <= 1000) << line;
              if (!expected.empty()) {
                EXPECT_EQ(wdl, expected) << line;
              }
            }
            EXPECT_GT(lines, 0);
          }};
}

const std::string SYZYGY = std::string("setoption name SyzygyPath value ") + QEL_FIXTURE_DIR + "/syzygy";

const std::vector<RegressionCase> CASES = {
    // Boards crowded with queens: a quiescence search of millions of nodes, searched again by
    // each of the root's passes, once kept "go depth 1" from ever answering. The time allows for
    // the sanitizer build.
    Answers("depth 1 on a board of twelve queens and ten pawns",
            {"position fen 4qQ2/P3P2P/1rn2qP1/qq1K1Q1P/2RN3Q/kp2pR2/1pPn1P1q/1q1QrQ1q w - - 35 95"}, "go depth 1",
            60000),
    Answers("depth 1 on a board of twelve queens and seven pawns",
            {"position fen 2qq2Qn/3R1qB1/kpP3q1/npP2P2/1qQq4/1P1p2q1/3KQB2/r5qQ w - - 82 206"}, "go depth 1", 60000),
    // The FEN's halfmove clock counts even when the move number is too small for it: every move
    // but a capture or a pawn move ends the game in a draw.
    ScoreWithin("a clock of 99 at move 1 is one move from a draw", {"position fen 8/8/8/4k3/8/8/8/4K2Q w - - 99 1"},
                "6", -1, 1),
    // The tables' root ranking reads the same clock: the win is spoiled by the fifty-move rule.
    ScoreWithin("a clock of 60 at move 1 reaches the root ranking",
                {SYZYGY, "position fen 8/5K2/k7/8/8/8/1N6/5B2 b - - 60 1"}, "4", -1, -1),
    NewGame("Modern"),
    NewGame("Classic"),
    // A score a GUI takes for the final one is no bound.
    ExactLastScore("the last score of a completed search is exact", "go depth 9", 9),
    ExactLastScore("the last score of a search cut short is exact", "go nodes 150000", 0),
    // Win, draw and loss: from the model in the middlegame, from the tables or a mate where they
    // decide; only when asked for.
    ShowsWdl("wdl at the start", {"position startpos moves e2e4 e7e5"}, "go depth 8", {}),
    ShowsWdl("wdl of a mate", {"position fen 7k/5Q2/6K1/8/8/8/8/8 w - - 0 1"}, "go depth 4", {1000, 0, 0}),
    ShowsWdl("wdl of a side mated", {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}, "go depth 4", {0, 0, 1000}),
    ShowsWdl("wdl of a stalemate", {"position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1"}, "go depth 4", {0, 1000, 0}),
    ShowsWdl("wdl of a table loss", {SYZYGY, "position fen 8/5K2/k7/8/8/8/1N6/5B2 b - - 0 60"}, "go depth 6",
             {0, 0, 1000}),
    ShowsWdl("wdl of a win the fifty-move rule spoils", {SYZYGY, "position fen 8/5K2/k7/8/8/8/1N6/5B2 b - - 60 1"},
             "go depth 6", {0, 1000, 0}),
    {"no wdl unless asked for",
     {"position startpos", "go depth 6"},
     20000,
     [](const std::vector<Lines>& searches) {
       for (const std::string& line : searches.back()) EXPECT_FALSE(Contains(line, " wdl ")) << line;
     }},
};

struct RegressionRun {
  RegressionCase regression;
  std::string search;
};

std::ostream& operator<<(std::ostream& stream, const RegressionRun& run) {
  return stream << run.regression.name << " (" << run.search << ")";
}

std::vector<RegressionRun> AllRuns() {
  std::vector<RegressionRun> runs;
  for (const RegressionCase& c : CASES)
    for (const std::string& search : c.under) runs.push_back({c, search});
  return runs;
}

class Regressions : public testing::TestWithParam<RegressionRun> {};

TEST_P(Regressions, Hold) {
  const RegressionCase& c = GetParam().regression;
  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {"setoption name Search value " + GetParam().search});
  std::vector<Lines> searches;
  for (const std::string& line : c.script) {
    SendToEngine(engine, line);
    if (!line.starts_with("go")) continue;
    searches.push_back(ReadUntilPrefix(engine, "bestmove ", c.answerWithinMs));
    ASSERT_TRUE(!searches.back().empty() && searches.back().back().starts_with("bestmove "))
        << "no best move within " << c.answerWithinMs << " ms after \"" << line << "\"";
  }
  c.check(searches);
  Quit(engine);
}

INSTANTIATE_TEST_SUITE_P(Issue33, Regressions, testing::ValuesIn(AllRuns()),
                         [](const testing::TestParamInfo<RegressionRun>& param) {
                           std::string name = param.param.search + "_";
                           for (char c : param.param.regression.name)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
