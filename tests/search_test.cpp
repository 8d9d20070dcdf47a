// Searches of the real qel binary: mates, the commands it honours while it searches, its limits.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

// The move the latest root report that names one puts first.
std::string LastReportedMove(const std::vector<std::string>& lines) {
  // Goes backwards and passes over root reports without a line of moves, so the result is the
  // newest move shown, or an empty string if no report names one.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (IsRootReport(*line) && !FirstPvMove(*line).empty()) return FirstPvMove(*line);
  return "";
}

TEST(Search, SolvesMatesWithTheMatingMove) {
  struct Case {
    const char* fen;
    int depth;
    const char* score;
    const char* move;
  };
  // Each mating first move is the only one that mates that fast.
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 2, "info score mate 1 ", "a1a8"},
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 6, "info score mate 1 ", "a1a8"},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 5, "info score mate 2 ", "d5f6"},
      {"k7/8/8/2K5/8/8/8/7R w - - 0 1", 6, "info score mate 2 ", "c5b6"},  // a quiet king move first
      {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 8, "info score mate 3 ", "f6a6"},
      {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 8, "info score mate 3 ", "b1g6"},
  };
  // One engine plays through the whole list and no new game is announced in between, so the first
  // position is searched at depth 6 after it was already solved at depth 2.
  EngineProcess engine = StartEngineWithoutBook();
  for (const Case& c : cases) {
    SendToEngine(engine, std::string("position fen ") + c.fen);
    SendToEngine(engine, "go depth " + std::to_string(c.depth));
    const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 20000);
    ASSERT_FALSE(lines.empty()) << c.fen;
    // The wait can also end by time-out, with some other line last, so the final line is checked
    // before a move is taken from it.
    ASSERT_TRUE(lines.back().starts_with("bestmove")) << c.fen;
    EXPECT_EQ(BestMoveOf(lines.back()), c.move) << c.fen;
    const std::string report = LastRootReport(lines);
    // The blank that ends each expected score matters: "mate 1 " does not accept a mate in 10 or
    // more.
    EXPECT_TRUE(report.starts_with(c.score)) << c.fen << ": " << report;
    // The last report has to show the full requested depth, even where the mate is much shorter: a
    // mate in 1 is still reported at depth 6 in the second case.
    EXPECT_NE(report.find("depth " + std::to_string(c.depth) + " "), std::string::npos) << report;
    ASSERT_FALSE(PvOf(report).empty()) << report;
    EXPECT_EQ(PvOf(report)[0], c.move) << report;
  }
  Quit(engine);
}

// A throttled root report repeats the last line; it never shows an empty one.
TEST(Search, EveryRootReportShowsALine) {
  EngineProcess engine = StartEngineWithoutBook();
  // Both the single line and several lines are tried, since each report is checked for moves
  // whichever line it belongs to.
  for (const char* lines : {"1", "3"}) {
    SendToEngine(engine, std::string("setoption name MultiPV value ") + lines);
    SendToEngine(engine, "position startpos moves e2e4 c7c5 g1f3");
    SendToEngine(engine, "go depth 7");
    const std::vector<std::string> output = ReadUntilPrefix(engine, "bestmove", 20000);
    ASSERT_TRUE(!output.empty() && output.back().starts_with("bestmove"));
    for (const std::string& line : output) {
      if (IsRootReport(line)) {
        EXPECT_FALSE(PvOf(line).empty()) << line;
      }
    }
  }
  Quit(engine);
}

TEST(SearchProtocol, InfiniteSearchAnswersIsReadyAndEndsAtStop) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "position startpos moves e2e4 e7e5");
  SendToEngine(engine, "go infinite");
  // Collects output for 400 ms. The lines are kept because the comparison at the end needs
  // everything the search has printed since "go".
  std::vector<std::string> lines = ReadDuring(engine, 400);
  EXPECT_FALSE(AnyStartsWith(lines, "bestmove"));
  ASSERT_FALSE(LastRootReport(lines).empty()) << "the search never reported";

  SendToEngine(engine, "isready");
  const std::vector<std::string> ready = ReadUntil(engine, "readyok", 3000);
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready.back(), "readyok");
  EXPECT_FALSE(AnyStartsWith(ready, "bestmove"));
  const std::vector<std::string> more = ReadDuring(engine, 300);
  EXPECT_FALSE(AnyStartsWith(more, "bestmove")) << "isready must not end the search";
  // Both batches are added in the order they arrived. If one were left out, the last reported move
  // could be taken from an older report than the one the engine answers from.
  lines.insert(lines.end(), ready.begin(), ready.end());
  lines.insert(lines.end(), more.begin(), more.end());

  SendToEngine(engine, "stop");
  const std::vector<std::string> end = ReadUntilPrefix(engine, "bestmove", 3000);
  // Two lines are needed because the one before "bestmove" is inspected next; with fewer, the
  // index `end.size() - 2` would run off the vector.
  ASSERT_GE(end.size(), 2u);
  ASSERT_TRUE(end.back().starts_with("bestmove"));
  // The clock has advanced by far more than a millisecond.
  EXPECT_TRUE(end[end.size() - 2].starts_with("info cpuload ")) << end[end.size() - 2];
  lines.insert(lines.end(), end.begin(), end.end());
  // A stopped search must play the move it last showed, so a GUI never sees a best move that
  // contradicts the newest report.
  EXPECT_EQ(BestMoveOf(lines.back()), LastReportedMove(lines));
  // The engine is idle again and answers at once.
  SendToEngine(engine, "isready");
  // Compared with a list of exactly one line: output of the finished search trailing after
  // "bestmove" would fail here.
  EXPECT_EQ(ReadUntil(engine, "readyok", 2000), std::vector<std::string>{"readyok"});
  Quit(engine);
}

TEST(SearchProtocol, PonderWaitsForPonderhitOrStop) {
  EngineProcess engine = StartEngineWithoutBook();
  // Depth 1 is done at once; the answer still waits for "stop".
  SendToEngine(engine, "position startpos");
  // Reaching the depth limit normally ends a search, but while pondering the answer has to be held
  // back, here for at least the 600 ms watched.
  SendToEngine(engine, "go depth 1 ponder");
  EXPECT_FALSE(AnyStartsWith(ReadDuring(engine, 600), "bestmove"));
  SendToEngine(engine, "stop");
  std::vector<std::string> end = ReadUntilPrefix(engine, "bestmove", 2000);
  ASSERT_FALSE(end.empty());
  EXPECT_TRUE(end.back().starts_with("bestmove ")) << end.back();

  // After "ponderhit" the search runs on under a long clock until "stop".
  SendToEngine(engine, "position startpos moves d2d4");
  // Ten minutes on each clock, so the 400 ms watched after "ponderhit" are far from using up the
  // time for a move; an answer in that span would mean that "ponderhit" itself ended the search.
  SendToEngine(engine, "go ponder wtime 600000 btime 600000");
  EXPECT_FALSE(AnyStartsWith(ReadDuring(engine, 400), "bestmove"));
  SendToEngine(engine, "ponderhit");
  EXPECT_FALSE(AnyStartsWith(ReadDuring(engine, 400), "bestmove"));
  SendToEngine(engine, "stop");
  end = ReadUntilPrefix(engine, "bestmove", 3000);
  ASSERT_FALSE(end.empty());
  EXPECT_TRUE(end.back().starts_with("bestmove ")) << end.back();
  Quit(engine);
}

TEST(SearchProtocol, PonderhitCountsTheClockFromTheStartOfTheSearch) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "position startpos moves e2e4");
  // 26 s over the reserve: a budget of about 743 ms and a hard deadline near 1486 ms.
  SendToEngine(engine, "go ponder wtime 36000 btime 36000");
  // The 2500 ms of pondering are longer than the hard deadline of about 1486 ms. When "ponderhit"
  // comes, the time counted from the start of the search is therefore already spent, and the
  // answer is due at once.
  EXPECT_FALSE(AnyStartsWith(ReadDuring(engine, 2500), "bestmove")) << "the clock runs only after ponderhit";
  // Taken before the command is sent, so the measured span includes its delivery to the engine.
  const double hit = NowMs();
  SendToEngine(engine, "ponderhit");
  const std::vector<std::string> end = ReadUntilPrefix(engine, "bestmove", 5000);
  ASSERT_FALSE(end.empty());
  ASSERT_TRUE(end.back().starts_with("bestmove"));
  // Counted from "ponderhit" the deadline would still be more than a second away.
  EXPECT_LT(NowMs() - hit, 1000);
  Quit(engine);
}

TEST(SearchProtocol, QuitDuringASearchEndsAtOnce) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go infinite");
  ReadDuring(engine, 300);
  SendToEngine(engine, "quit");
  // A search that took "quit" for "stop" would still print its move, so the output is read to its
  // end, for 3 seconds at the most, before the exit status is looked at.
  const std::vector<std::string> rest = ReadDuring(engine, 3000);  // up to the end of the output
  EXPECT_FALSE(AnyStartsWith(rest, "bestmove"));
  EXPECT_EQ(WaitForExit(engine, 2000), 0);
}

// Ponder and Brute Force change nothing, so a line for them never ends a search.
TEST(SearchProtocol, AnnouncedOnlyOptionsLeaveASearchRunning) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go infinite");
  ReadDuring(engine, 300);
  SendToEngine(engine, "setoption name Ponder value false");
  SendToEngine(engine, "setoption name brute force value true");
  // Serves as a marker: the engine has dealt with both option lines once "readyok" arrives, so a
  // search ended by either would show its "bestmove" before it.
  SendToEngine(engine, "isready");
  const std::vector<std::string> ready = ReadUntil(engine, "readyok");
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready.back(), "readyok");
  EXPECT_FALSE(AnyStartsWith(ready, "bestmove"));
  SendToEngine(engine, "stop");
  EXPECT_NE(AwaitBestMove(engine, 3000), "");
  Quit(engine);
}

// The lines of one iteration that carry "multipv"; their count per iteration is the option.
std::vector<std::string> MultiPvLinesAtDepth(const std::vector<std::string>& lines, int depth) {
  // Depths are compared as numbers, so depth 1 does not pick up depth 10. The lines stay in the
  // order they were printed, which the caller relies on when it checks their ranks.
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.find(" multipv ") != std::string::npos && NumberAfter(line, "depth") == depth) found.push_back(line);
  return found;
}

TEST(SearchProtocol, MultiPvShowsDistinctLinesAndPlaysTheFirst) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "setoption name MultiPV value 3");
  SendToEngine(engine, "position startpos moves e2e4 c7c5 g1f3");
  SendToEngine(engine, "go depth 6");
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 20000);
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  for (int depth = 1; depth <= 6; depth++) {
    const std::vector<std::string> shown = MultiPvLinesAtDepth(lines, depth);
    // An exact count, and a fatal check, because the loop below indexes the three lines. Their
    // ranks must come as 1, 2, 3 in print order at each depth, the shallow ones included.
    ASSERT_EQ(shown.size(), 3u) << "depth " << depth;
    for (int k = 0; k < 3; k++) EXPECT_EQ(NumberAfter(shown[k], "multipv"), k + 1) << shown[k];
  }
  const std::vector<std::string> last = MultiPvLinesAtDepth(lines, 6);
  // The set drops duplicates, so a size of 3 proves that the lines of the last iteration start
  // with three different moves.
  std::set<std::string> firstMoves;
  for (const std::string& line : last) {
    ASSERT_FALSE(PvOf(line).empty()) << line;
    firstMoves.insert(PvOf(line)[0]);
  }
  EXPECT_EQ(firstMoves.size(), 3u);
  // Rank 1 of the deepest iteration is the line the engine must play.
  EXPECT_EQ(BestMoveOf(lines.back()), PvOf(last[0])[0]);
  Quit(engine);
}

TEST(SearchProtocol, MultiPvChangesDuringASearch) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go infinite");
  EXPECT_FALSE(AnyStartsWith(ReadDuring(engine, 300), "bestmove"));
  SendToEngine(engine, "setoption name MultiPV value 2");
  // The next line of an iteration is the second one; the search goes on meanwhile.
  const double deadline = NowMs() + 15000;
  bool second = false;
  std::string line;
  while (!second && NowMs() < deadline && ReadEngineLine(engine, line, int(deadline - NowMs()))) {
    // These checks sit inside the loop so that they cover each line up to the first one of rank 2,
    // the span in which the new setting takes effect.
    ASSERT_FALSE(line.starts_with("bestmove")) << "the option ended the search";
    ASSERT_FALSE(line.empty()) << "a line that began with one PV printed an empty report";
    second = line.find(" multipv 2 ") != std::string::npos;
  }
  EXPECT_TRUE(second) << "no second line after the option changed";
  SendToEngine(engine, "stop");
  const std::vector<std::string> end = ReadUntilPrefix(engine, "bestmove", 3000);
  ASSERT_TRUE(!end.empty() && end.back().starts_with("bestmove"));
  Quit(engine);
}

TEST(SearchLimits, MoveTimeAnswersSoonAfterItsTime) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "position startpos moves d2d4 g8f6 c2c4 e7e6");
  // Waiting for "readyok" makes sure the position is set up before the stopwatch starts, so the
  // measured time covers the search alone.
  SendToEngine(engine, "isready");
  ReadUntil(engine, "readyok");
  const double start = NowMs();
  SendToEngine(engine, "go movetime 1000");
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 5000);
  const double elapsed = NowMs() - start;
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  // The engine must use its full second, and then has 300 ms for noticing the end, printing the
  // answer and getting it through the pipe.
  EXPECT_GE(elapsed, 1000);
  EXPECT_LE(elapsed, 1300);
  Quit(engine);
}

TEST(SearchLimits, NodeLimitEndsAtTheCheckBeforeItWouldOverrun) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "position startpos moves e2e4 e7e5 g1f3 b8c6");
  SendToEngine(engine, "go nodes 100000");
  // Without the limit this search would never end by itself.
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 5000);
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  const std::string report = LastRootReport(lines);
  ASSERT_FALSE(report.empty());
  // The limit is 100000 nodes; 10 percent is granted on top, as the count is tested at intervals
  // and not at each node.
  EXPECT_LT(NumberAfter(report, "nodes"), 110000) << report;
  // The separate node reports have to respect the same bound, since one of them may be printed
  // later than the last root report.
  for (const std::string& line : lines) {
    if (line.starts_with("info nodes ")) {
      EXPECT_LT(NumberAfter(line, "nodes"), 110000) << line;
    }
  }
  Quit(engine);
}

}  // namespace
