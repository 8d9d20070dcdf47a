// Answers a GUI can act on: the real qel binary at the edges where a naive answer would hang the
// GUI or mislead it. One table; every case runs in a fresh engine, every exchange has a time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;

// A bound line of the root's null-window searches: a score and nothing more.
bool IsBoundLine(const std::string& line) { return line.starts_with("info score ") && !Contains(line, " pv"); }

struct GuiCase {
  std::string name;
  Lines setup;  // sent first; their answers (up to "readyok") are part of the output
  std::string go;
  Lines later;         // sent after 400 ms in which no best move may come
  int answerWithinMs;  // the best move must come within this after "go", or after `later`
  std::function<void(const Lines& output)> check;
};

const char* const MATED = "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
const char* const STALEMATED = "position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1";
const char* const TWO_MOVES = "position fen 7k/8/8/8/8/8/r7/1K6 w - - 0 1";  // b1c1 and b1a2

void ExpectLast(const Lines& output, const Lines& ending) {
  ASSERT_GE(output.size(), ending.size());
  EXPECT_EQ(Lines(output.end() - long(ending.size()), output.end()), ending);
}

// A game of more plies than the history of old had room for (872), on a line longer than its
// buffer (4999 characters): knights out and back, then 1. e4.
std::string LongGame() {
  std::string line = "position startpos moves";
  for (int i = 0; i < 600; i++) line += " g1f3 g8f6 f3g1 f6g8";
  return line + " e2e4";
}

// The final count of a search under "go nodes": the limit, give or take a few nodes.
GuiCase NodeLimit(int limit) {
  return {"go nodes " + std::to_string(limit),
          {"position startpos moves e2e4 c7c5 g1f3"},
          "go nodes " + std::to_string(limit),
          {},
          20000,
          [limit](const Lines& out) {
            const auto totals = std::find_if(out.rbegin(), out.rend(), [](const std::string& line) {
              return line.starts_with("info nodes ") && Contains(line, " time ");
            });
            ASSERT_NE(totals, out.rend());
            EXPECT_GE(NumberAfter(*totals, "nodes"), limit) << *totals;
            EXPECT_LE(NumberAfter(*totals, "nodes"), limit + 100) << *totals;
          }};
}

// With several lines every score line carries its number, and the last line of each number
// names a move of its own; the best move is that of line 1.
void ExpectDistinctNumberedLines(const Lines& out, int lineCount) {
  std::vector<std::string> firstMoves(size_t(lineCount + 1));
  for (const std::string& line : out) {
    if (!line.starts_with("info score ")) continue;
    const long long index = NumberAfter(line, "multipv");
    ASSERT_TRUE(index >= 1 && index <= lineCount) << line;
    if (IsRootReport(line)) firstMoves[size_t(index)] = FirstPvMove(line);
  }
  const std::set<std::string> distinct(firstMoves.begin() + 1, firstMoves.end());
  EXPECT_EQ(distinct.size(), size_t(lineCount));
  EXPECT_FALSE(distinct.count(""));
  EXPECT_EQ(BestMoveOf(out.back()), firstMoves[1]);
}

GuiCase MultiPvUnder(const char* go) {
  return {std::string("MultiPV 3 ") + go,
          {"setoption name MultiPV value 3", "position startpos"},
          go,
          {},
          20000,
          [](const Lines& out) { ExpectDistinctNumberedLines(out, 3); }};
}

// A command that needs an idle engine, sent during a search: refused and ignored, the search goes
// on (no best move before "stop"), and the engine answers afterwards.
GuiCase RefusedDuringASearch(const char* command) {
  return {
      command, {"position startpos"}, "go infinite", {command, "isready", "stop"}, 3000, [command](const Lines& out) {
        const auto refusal =
            std::find(out.begin(), out.end(),
                      std::string("info string ") + command +
                          " is not allowed while the engine is searching. Send >stop< before doing this.");
        ASSERT_NE(refusal, out.end());
        EXPECT_NE(std::find(refusal, out.end(), "readyok"), out.end()) << "the search went on";
        EXPECT_TRUE(out.back().starts_with("bestmove ")) << out.back();
      }};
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
    {"a move that leaves its king attacked refuses the position",
     {"position fen 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1 moves e1d2 e8d8"},
     "go depth 3",
     {},
     3000,
     [](const Lines& out) {
       EXPECT_EQ(out[0], "info string position refused, not a legal move: e1d2");
       EXPECT_EQ(out.back(), "bestmove 0000");
     }},
    {"a word that names no move refuses the position",
     {"position startpos moves e2e4 e7e5 g1g5 b8c6"},
     "go depth 3",
     {},
     3000,
     [](const Lines& out) {
       EXPECT_EQ(out[0], "info string position refused, not a legal move: g1g5");
       EXPECT_EQ(out.back(), "bestmove 0000");
     }},
    {"move words in capitals",
     {"position fen 8/4P3/8/8/8/k7/8/K7 w - - 0 1 moves e7e8Q"},
     "go depth 3",
     {},
     3000,
     [](const Lines& out) {
       EXPECT_EQ(BestMoveOf(out.back()).substr(0, 2), "a3") << "the black king is to move: " << out.back();
     }},
    {"a long game",
     {LongGame()},
     "go depth 3",
     {},
     3000,
     [](const Lines& out) {
       for (const std::string& line : out) EXPECT_FALSE(line.starts_with("info string")) << line;
       const std::string move = BestMoveOf(out.back());
       ASSERT_EQ(move.size(), 4u) << out.back();
       EXPECT_TRUE(move[1] == '7' || move[1] == '8') << "black answers 1. e4: " << out.back();
     }},
    {"an unknown option",
     {"setoption name NoSuchOption value 3", "setoption name Hash Size value 3", "setoption name multipv value 1"},
     "go depth 1",
     {},
     2000,
     [](const Lines& out) {
       EXPECT_EQ(out[0], "info string No such option: NoSuchOption");
       EXPECT_EQ(out[1], "info string No such option: Hash Size");
       EXPECT_TRUE(out[2].starts_with("info depth 1")) << out[2];
     }},
    NodeLimit(1),
    NodeLimit(20000),
    NodeLimit(60000),
    NodeLimit(123457),
    MultiPvUnder("go movetime 700"),
    MultiPvUnder("go nodes 30000"),
    MultiPvUnder("go nodes 200000"),
    MultiPvUnder("go nodes 500000"),
    // Half of the clock at most; a minimum budget of 25 ms would take more.
    {"the last 40 ms of a clock on time",
     {"position startpos moves e2e4 e7e5"},
     "go wtime 40 btime 40",
     {},
     20,
     [](const Lines& out) { EXPECT_TRUE(out.back().starts_with("bestmove ")) << out.back(); }},
    RefusedDuringASearch("position startpos"),
    RefusedDuringASearch("go depth 1"),
    RefusedDuringASearch("uci"),
    RefusedDuringASearch("setoption name Hash value 1"),
    RefusedDuringASearch("setoption name hash value 1"),
    RefusedDuringASearch("setoption name ClearHash"),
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
    {"bound lines and the final totals",  // a sharp middlegame, where the window fails often
     {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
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
       EXPECT_EQ(out[0], "info string NalimovPath /usr/share/gaviotatb/gtb4 holds 5 tablebases of up to 3 men");
       const std::string report = LastRootReport(out);
       EXPECT_TRUE(report.starts_with("info score mate 6 ")) << report;
     }},
};

// Every case runs under both searches.
struct SearchedCase {
  GuiCase guiCase;
  const char* search;
};

void PrintTo(const SearchedCase& c, std::ostream* out) { *out << c.guiCase.name << " (" << c.search << ")"; }

std::vector<SearchedCase> UnderBothSearches() {
  std::vector<SearchedCase> cases;
  for (const char* search : {"Classic", "Modern"})
    for (const GuiCase& c : CASES) cases.push_back({c, search});
  return cases;
}

class GuiAnswers : public testing::TestWithParam<SearchedCase> {};

TEST_P(GuiAnswers, AreSound) {
  const GuiCase& c = GetParam().guiCase;
  EngineProcess engine = StartEngineWithoutBook();
  Lines output = Exchange(engine, {std::string("setoption name Search value ") + GetParam().search});
  const Lines setup = Exchange(engine, c.setup);
  output.insert(output.end(), setup.begin(), setup.end());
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
std::string CaseName(const testing::TestParamInfo<SearchedCase>& info) {
  std::string name = std::string(info.param.search) + "_";
  for (const char c : info.param.guiCase.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GuiAnswers, testing::ValuesIn(UnderBothSearches()), CaseName);

// A wild but legal-looking position: rows of pawns about to promote on both sides, many queens
// and some other pieces. The engine refuses those whose side not to move is in check.
std::string WildFen(std::mt19937& random) {
  auto below = [&random](int n) { return int(random() % unsigned(n)); };
  char board[64];
  std::fill(board, board + 64, ' ');
  auto place = [&](char piece, int low, int high) {
    for (int tries = 0; tries < 64; tries++) {
      const int square = low + below(high - low);
      if (board[square] != ' ') continue;
      board[square] = piece;
      return;
    }
  };
  int white, black;
  do {
    white = below(64);
    black = below(64);
  } while (std::abs(white % 8 - black % 8) <= 1 && std::abs(white / 8 - black / 8) <= 1);
  board[white] = 'K';
  board[black] = 'k';
  for (int i = 5 + below(4); i > 0; i--) place('P', 48, 56);
  for (int i = 5 + below(4); i > 0; i--) place('p', 8, 16);
  for (int i = 2 + below(6); i > 0; i--) place('Q', 0, 64);
  for (int i = 2 + below(6); i > 0; i--) place('q', 0, 64);
  for (const char piece : std::string("RNBrnb"))
    if (below(2)) place(piece, 0, 64);
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const char piece = board[8 * rank + file];
      if (piece == ' ') {
        empty++;
        continue;
      }
      if (empty) fen += char('0' + empty);
      fen += piece;
      empty = 0;
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  return fen + (below(2) ? " w" : " b") + " - - 0 1";
}

// Whatever the position, a search answers within its time and "stop" within a few milliseconds:
// any node may end it, quiescence too. Each position gets one of the ways a GUI ends a search.
TEST(GuiAnswersOnWildPositions, SearchesStopOnTime) {
  constexpr int MARGIN_MS = 100;
  EngineProcess engine = StartEngineWithoutBook();
  std::mt19937 random(18);
  int searched = 0;
  for (int tries = 0; searched < 16 && tries < 200; tries++) {
    const std::string fen = WildFen(random);
    if (AnyStartsWith(Exchange(engine, {"position fen " + fen}), "info string position refused")) continue;
    const int way = searched++ % 4;
    SCOPED_TRACE(fen + ", way " + std::to_string(way));
    if (way == 2) SendToEngine(engine, "setoption name MultiPV value 3");
    // Ended by its time, by "stop" during "go infinite", by "stop" during "go depth 1".
    const int waitMs = way == 3 ? 300 : 100;
    SendToEngine(engine, way == 1 ? "go infinite" : way == 3 ? "go depth 1" : "go movetime 100");
    const double start = NowMs();
    Lines lines = ReadDuring(engine, waitMs);
    if (way == 1 || way == 3) SendToEngine(engine, "stop");
    if (!AnyStartsWith(lines, "bestmove")) lines = ReadUntilPrefix(engine, "bestmove", 5000);
    ASSERT_TRUE(AnyStartsWith(lines, "bestmove"));
    EXPECT_LT(NowMs() - start, waitMs + MARGIN_MS);
    if (way == 2) SendToEngine(engine, "setoption name MultiPV value 1");
  }
  EXPECT_EQ(searched, 16);
  Quit(engine);
}

// Half a line during a search (a GUI's write cut in two) is no command yet: the search keeps its
// time, and the line is read once its end comes.
TEST(GuiAnswersToHalfALine, TheSearchKeepsItsTime) {
  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {"position startpos"});
  SendToEngine(engine, "go movetime 300");
  ASSERT_EQ(write(engine.toEngine, "isre", 4), 4);
  const double sent = NowMs();
  EXPECT_NE(AwaitBestMove(engine, 3000), "");
  EXPECT_LT(NowMs() - sent, 1500);
  SendToEngine(engine, "ady");
  const Lines ready = ReadUntil(engine, "readyok");
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready.back(), "readyok");
  Quit(engine);
}

}  // namespace
