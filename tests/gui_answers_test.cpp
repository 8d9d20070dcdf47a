// Answers a GUI can act on: the real qel binary at the edges where a naive answer would hang the
// GUI or mislead it. One table; every case runs in a fresh engine, every exchange has a time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;

// A bound line of the root's null-window searches: a score and nothing more.
bool IsBoundLine(const std::string& line) { return line.starts_with("info score ") && !Contains(line, " pv"); }

struct GuiCase {
  const char* name;
  Lines setup;  // sent first; their answers (up to "readyok") are part of the output
  std::string go;
  Lines later;         // sent after 400 ms in which no best move may come
  int answerWithinMs;  // the best move must come within this after "go", or after `later`
  std::function<void(const Lines& output)> check;
};

void PrintTo(const GuiCase& c, std::ostream* out) { *out << c.name; }

const char* const MATED = "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
const char* const STALEMATED = "position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1";
const char* const TWO_MOVES = "position fen 7k/8/8/8/8/8/r7/1K6 w - - 0 1";  // b1c1 and b1a2

void ExpectLast(const Lines& output, const Lines& ending) {
  ASSERT_GE(output.size(), ending.size());
  EXPECT_EQ(Lines(output.end() - long(ending.size()), output.end()), ending);
}

const std::vector<GuiCase> CASES = {
    {"mated",
     {MATED},
     "go depth 3",
     {},
     2000,
     [](const Lines& out) {
       ExpectLast(out, {"info depth 0 score mate 0", "bestmove 0000"});
     }},
    {"stalemated",
     {STALEMATED},
     "go depth 3",
     {},
     2000,
     [](const Lines& out) {
       ExpectLast(out, {"info depth 0 score cp 0", "bestmove 0000"});
     }},
    {"mated under go infinite waits for stop",
     {MATED},
     "go infinite",
     {"stop"},
     2000,
     [](const Lines& out) {
       ExpectLast(out, {"info depth 0 score mate 0", "bestmove 0000"});
     }},
    {"mated under go ponder waits for ponderhit",
     {MATED},
     "go ponder wtime 1000 btime 1000",
     {"ponderhit"},
     2000,
     [](const Lines& out) { EXPECT_EQ(out.back(), "bestmove 0000"); }},
    {"nothing to search under go infinite waits for stop",
     {"position startpos"},
     "go infinite searchmoves a1a1",
     {"stop"},
     2000,
     [](const Lines& out) { EXPECT_EQ(out.back(), "bestmove h2h3"); }},
    // The generator's first legal move of the start position is h2h3.
    {"searchmoves naming no move",
     {"position startpos"},
     "go depth 4 searchmoves a1a1 h7h5",
     {},
     3000,
     [](const Lines& out) {
       EXPECT_EQ(out.back(), "bestmove h2h3");
       for (const std::string& line : out) EXPECT_FALSE(IsRootReport(line)) << line;
     }},
    {"searchmoves",
     {"position startpos"},
     "go depth 5 searchmoves b1a3 g2g4",
     {},
     5000,
     [](const Lines& out) {
       const std::set<std::string> allowed = {"b1a3", "g2g4"};
       EXPECT_TRUE(allowed.count(BestMoveOf(out.back()))) << out.back();
     }},
    {"MultiPV above the root moves shows each once",
     {"setoption name MultiPV value 5", TWO_MOVES},
     "go depth 4",
     {},
     5000,
     [](const Lines& out) {
       for (int depth = 1; depth <= 4; depth++) {
         std::multiset<std::string> moves;
         for (const std::string& line : out)
           if (Contains(line, " multipv ") && NumberAfter(line, "depth") == depth) moves.insert(FirstPvMove(line));
         EXPECT_EQ(moves, (std::multiset<std::string>{"b1a2", "b1c1"})) << "depth " << depth;
       }
     }},
    {"a side not to move in check leaves no position",
     {"position startpos moves e2e4", "position fen 8/8/8/8/8/1k6/8/KQ6 w - - 0 1"},
     "go depth 3",
     {},
     1000,
     [](const Lines& out) {
       EXPECT_EQ(out[0],
                 "info string position refused, the side not to move is in check: 8/8/8/8/8/1k6/8/KQ6 w - - 0 1");
       EXPECT_EQ(out.back(), "bestmove 0000");
       for (const std::string& line : out) EXPECT_FALSE(line.starts_with("info score")) << line;
     }},
    {"a move that leaves its king attacked ends the list",
     {"position fen 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1 moves e1d2 e8d8"},
     "go depth 3",
     {},
     3000,
     [](const Lines& out) {
       EXPECT_EQ(out[0], "info string move e1d2 leaves its king attacked, the moves from it on are ignored");
       EXPECT_EQ(BestMoveOf(out.back()), "e1e2");  // white is still to move, and takes the rook
     }},
    {"a Hash change keeps the side to move",
     {"position startpos moves e2e4", "setoption name Hash value 1"},
     "go depth 3",
     {},
     3000,
     [](const Lines& out) {
       const std::string move = BestMoveOf(out.back());
       ASSERT_EQ(move.size(), 4u) << out.back();
       EXPECT_TRUE(move[1] == '7' || move[1] == '8') << out.back();  // a black piece moves
     }},
    {"an increment never plans past the clock",
     {"position startpos moves e2e4 e7e5"},
     "go wtime 2000 btime 2000 winc 5000 binc 5000",
     {},
     2000,
     [](const Lines& out) {  // 1 s, not 3.75 s
       EXPECT_TRUE(out.back().starts_with("bestmove ")) << out.back();
     }},
    {"half a clock of 500 ms",
     {"position startpos moves e2e4 e7e5"},
     "go wtime 500 winc 1000",
     {},
     700,  // not 750
     [](const Lines& out) { EXPECT_TRUE(out.back().starts_with("bestmove ")) << out.back(); }},
    {"stray lines during a search are ignored",
     {"position startpos"},
     "go infinite",
     {"", "   ", "ucinewgame", "hello there", "setoption name Style value Risky", "isready", "stop"},
     3000,
     [](const Lines& out) {
       EXPECT_EQ(std::count(out.begin(), out.end(), "readyok"), 1);
       EXPECT_TRUE(out.back().starts_with("bestmove ")) << out.back();
     }},
    {"bound lines and the final totals",
     {"position startpos moves d2d4 d7d5 c2c4"},
     "go nodes 1000000",
     {},
     20000,
     [](const Lines& out) {
       int bounds = 0;
       for (const std::string& line : out)
         if (IsBoundLine(line)) {
           bounds++;
           const std::string last = Words(line).back();
           EXPECT_TRUE(last == "lowerbound" || last == "upperbound") << line;
         }
       EXPECT_GT(bounds, 0);
       ASSERT_GE(out.size(), 3u);
       const std::string& totals = out[out.size() - 3];
       EXPECT_TRUE(totals.starts_with("info nodes ") && Contains(totals, " time ") && Contains(totals, " nps ") &&
                   Contains(totals, " hashfull ") && Contains(totals, " tbhits "))
           << totals;
       EXPECT_GT(NumberAfter(totals, "nodes"), 900000) << totals;
       EXPECT_LE(NumberAfter(totals, "hashfull"), 1000) << totals;
       EXPECT_TRUE(out[out.size() - 2].starts_with("info cpuload ")) << out[out.size() - 2];
     }},
    {"the tablebase distance of KQ against K is exact",
     {"setoption name NalimovPath value /usr/share/gaviotatb/gtb4", "position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1"},
     "go depth 10",
     {},
     10000,
     [](const Lines& out) {
       const std::string report = LastRootReport(out);
       EXPECT_TRUE(report.starts_with("info score mate 6 ")) << report;
     }},
};

class GuiAnswers : public testing::TestWithParam<GuiCase> {};

TEST_P(GuiAnswers, AreSound) {
  const GuiCase& c = GetParam();
  EngineProcess engine = StartEngineWithoutBook();
  Lines output = Exchange(engine, c.setup);
  SendToEngine(engine, c.go);
  if (!c.later.empty()) {
    const Lines early = ReadDuring(engine, 400);
    for (const std::string& line : early) EXPECT_FALSE(line.starts_with("bestmove")) << line;
    output.insert(output.end(), early.begin(), early.end());
    for (const std::string& line : c.later) SendToEngine(engine, line);
  }
  const double sent = NowMs();
  const Lines answer = ReadUntilPrefix(engine, "bestmove", c.answerWithinMs);
  output.insert(output.end(), answer.begin(), answer.end());
  ASSERT_FALSE(output.empty());
  ASSERT_TRUE(output.back().starts_with("bestmove")) << "no answer within " << c.answerWithinMs << " ms";
  EXPECT_LE(NowMs() - sent, c.answerWithinMs);
  c.check(output);
  EXPECT_EQ(Exchange(engine, {}), Lines{}) << "the engine answers afterwards";
  Quit(engine);
}

// Each case runs as a test of its own, so that they run side by side.
std::string CaseName(const testing::TestParamInfo<GuiCase>& info) {
  std::string name;
  for (const char* c = info.param.name; *c; c++) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GuiAnswers, testing::ValuesIn(CASES), CaseName);

}  // namespace
