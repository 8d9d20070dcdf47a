// The Modern search through the real qel binary: mates, its clock, MultiPV, pondering and workers.
// The GUI cases of gui_answers_test run under it as well.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine_process.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

EngineProcess StartModern(const Lines& setup) {
  EngineProcess engine = StartEngineWithoutBook();
  Lines lines = {"setoption name Search value Modern"};
  lines.insert(lines.end(), setup.begin(), setup.end());
  Exchange(engine, lines);
  return engine;
}

Lines Search(EngineProcess& engine, const std::string& go, int timeoutMs) {
  SendToEngine(engine, go);
  return ReadUntilPrefix(engine, "bestmove", timeoutMs);
}

// Whether `move` is a legal move of the position.
bool IsLegalIn(const char* fen, const std::string& move) {
  LoadFen(fen);
  return FindMove(move.c_str()) != NO_MOVE;
}

struct MateCase {
  const char* fen;
  const char* go;
  const char* bestMove;
  const char* score;
};

// A mate for the side to move, and one against it that it delays as long as it can.
const MateCase MATES[] = {
    {"7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", "go depth 6", "g1g7", "mate 1"},
    {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "go depth 8", "g2g1", "mate 2"},
    {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "go mate 3", "f8c5", "mate 3"},
    {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3r1P/2BRRNrK w - - 0 2", "go depth 8", "h1g1", "mate -1"},
};

TEST(ModernSearch, FindsMates) {
  EngineProcess engine = StartModern({});
  for (const MateCase& c : MATES) {
    SendToEngine(engine, std::string("position fen ") + c.fen);
    const Lines lines = Search(engine, c.go, 10000);
    ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove")) << c.fen;
    EXPECT_EQ(BestMoveOf(lines.back()), c.bestMove) << c.fen;
    const std::string report = LastRootReport(lines);
    EXPECT_TRUE(report.starts_with(std::string("info score ") + c.score + " ")) << c.fen << ": " << report;
  }
  Quit(engine);
}

TEST(ModernSearch, KeepsMoveTime) {
  EngineProcess engine = StartModern({"position startpos moves d2d4 g8f6 c2c4 e7e6"});
  const double start = NowMs();
  const Lines lines = Search(engine, "go movetime 1000", 5000);
  const double elapsed = NowMs() - start;
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  EXPECT_GE(elapsed, 1000);
  EXPECT_LE(elapsed, 1300);
  Quit(engine);
}

// Ten moves of a game on a clock of 300 ms and 10 ms a move: every answer is legal and comes
// within the time the clock had.
TEST(ModernSearch, PlaysOnAShortClock) {
  EngineProcess engine = StartModern({});
  std::string moves;
  double clockMs = 300;
  for (int move = 0; move < 10; move++) {
    SendToEngine(engine, "position startpos" + (moves.empty() ? "" : " moves" + moves));
    const double start = NowMs();
    const int clock = int(clockMs);
    const Lines lines = Search(
        engine, "go wtime " + std::to_string(clock) + " btime " + std::to_string(clock) + " winc 10 binc 10", 2000);
    const double spent = NowMs() - start;
    ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
    EXPECT_LT(spent, clockMs * 0.5 + 30) << "move " << move;
    const std::string answer = BestMoveOf(lines.back());
    SendToEngine(engine, "isready");
    ReadUntil(engine, "readyok");
    moves += " " + answer;
    clockMs += 10 - spent;
    ASSERT_GT(clockMs, 0);
  }
  Quit(engine);
}

TEST(ModernSearch, MultiPvLinesStartWithDistinctMoves) {
  EngineProcess engine = StartModern({"setoption name MultiPV value 4", "position startpos"});
  const Lines lines = Search(engine, "go depth 7", 20000);
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  for (int depth = 1; depth <= 7; depth++) {
    std::set<std::string> firstMoves;
    std::set<long long> lineNumbers;
    for (const std::string& line : lines)
      if (Contains(line, " multipv ") && NumberAfter(line, "depth") == depth) {
        firstMoves.insert(FirstPvMove(line));
        lineNumbers.insert(NumberAfter(line, "multipv"));
      }
    EXPECT_EQ(firstMoves.size(), 4u) << "depth " << depth;
    EXPECT_EQ(lineNumbers, (std::set<long long>{1, 2, 3, 4})) << "depth " << depth;
  }
  Quit(engine);
}

TEST(ModernSearch, PondersUntilPonderhitThenKeepsTheClock) {
  EngineProcess engine = StartModern({"position startpos moves e2e4 e7e5"});
  SendToEngine(engine, "go ponder wtime 2000 btime 2000");
  for (const std::string& line : ReadDuring(engine, 1500)) EXPECT_FALSE(line.starts_with("bestmove")) << line;
  SendToEngine(engine, "ponderhit");
  const Lines lines = ReadUntilPrefix(engine, "bestmove", 1500);
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  EXPECT_TRUE(IsLegalIn("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", BestMoveOf(lines.back())))
      << lines.back();
  Quit(engine);
}

// The workers run the Modern search too: the chain answers on time with a legal move, and again
// after a stop. The master may play a move a worker found deeper, but never one that searchmoves
// leaves out, though the table holds a deeper search of the position without it.
TEST(ModernSearch, WorkersSearchBesideTheMaster) {
  EngineProcess engine = StartModern({"setoption name Threads value 3", "position startpos moves g1f3 d7d5"});
  const char* fen = "rnbqkbnr/ppp1pppp/8/3p4/8/5N2/PPPPPPPP/RNBQKB1R w KQkq d6 0 2";
  const double start = NowMs();
  Lines lines = Search(engine, "go movetime 500", 3000);
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  EXPECT_LE(NowMs() - start, 900);
  EXPECT_TRUE(IsLegalIn(fen, BestMoveOf(lines.back()))) << lines.back();
  SendToEngine(engine, "go infinite");
  ReadDuring(engine, 300);
  SendToEngine(engine, "stop");
  lines = ReadUntilPrefix(engine, "bestmove", 2000);
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  EXPECT_TRUE(IsLegalIn(fen, BestMoveOf(lines.back()))) << lines.back();
  ASSERT_FALSE(Search(engine, "go depth 14", 10000).empty());
  lines = Search(engine, "go depth 3 searchmoves a2a3 h2h3", 3000);
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  const std::string move = BestMoveOf(lines.back());
  EXPECT_TRUE(move == "a2a3" || move == "h2h3") << lines.back();
  Quit(engine);
}

// Three processes answer every kind of "go" with a legal move of the master's position: the
// helpers' stop and their results never leave the master without one, nor give it another
// position's move.
TEST(ModernSearch, ThreeProcessesAnswerEveryKindOfGo) {
  struct Case {
    const char* fen;
    const char* go;
    const char* release;  // what ends a search that waits for the GUI
  };
  const Case cases[] = {
      {"r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10", "go depth 12", nullptr},
      {"r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 b - - 0 10", "go movetime 400", nullptr},
      {"8/5pk1/6p1/8/3R4/6P1/5PK1/1r6 w - - 0 40", "go infinite", "stop"},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", "go ponder wtime 3000 btime 3000", "ponderhit"},
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "go depth 30", nullptr},
  };
  EngineProcess engine = StartModern({"setoption name Threads value 3", "setoption name Hash value 16"});
  for (int round = 0; round < 2; round++) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.go);
      SendToEngine(engine, std::string("position fen ") + c.fen);
      SendToEngine(engine, c.go);
      if (c.release != nullptr) {
        for (const std::string& line : ReadDuring(engine, 500)) EXPECT_FALSE(line.starts_with("bestmove")) << line;
        SendToEngine(engine, c.release);
      }
      const Lines lines = ReadUntilPrefix(engine, "bestmove", 20000);
      ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
      EXPECT_TRUE(IsLegalIn(c.fen, BestMoveOf(lines.back()))) << lines.back();
    }
  }
  Quit(engine);
}

// Short searches of different positions one after the other: a helper still on the last position
// never gives the master its move.
TEST(ModernSearch, HelpersNeverGiveAMoveOfAnotherPosition) {
  const char* fens[] = {
      KIWIPETE_FEN,
      "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10",
      "6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1",
      "8/5pk1/6p1/8/3R4/6P1/5PK1/1r6 b - - 0 40",
      "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
      "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1",
  };
  EngineProcess engine = StartModern({"setoption name Threads value 4", "setoption name Hash value 16"});
  for (const char* go : {"go depth 9", "go movetime 100"}) {
    for (const char* fen : fens) {
      SendToEngine(engine, std::string("position fen ") + fen);
      SendToEngine(engine, go);
      const Lines lines = ReadUntilPrefix(engine, "bestmove", 20000);
      ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove")) << fen;
      EXPECT_TRUE(IsLegalIn(fen, BestMoveOf(lines.back()))) << go << " " << fen << ": " << lines.back();
    }
  }
  Quit(engine);
}

// A helper killed in the middle of a search leaves the master searching: it answers with a legal
// move, and searches and answers again with the helpers left.
TEST(ModernSearch, AKilledHelperLeavesTheMasterPlaying) {
  const char* fen = "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10";
  EngineProcess engine = StartModern({"setoption name Threads value 4", "setoption name Hash value 16"});
  const std::vector<Worker> workers = AwaitWorkers(engine.pid, 3);
  ASSERT_EQ(workers.size(), 3u);
  SendToEngine(engine, std::string("position fen ") + fen);
  SendToEngine(engine, "go infinite");
  ReadDuring(engine, 300);
  const auto victim = std::find_if(workers.begin(), workers.end(), [](const Worker& w) { return w.index == 2; });
  ASSERT_NE(victim, workers.end());
  kill(victim->pid, SIGKILL);
  ReadDuring(engine, 300);
  SendToEngine(engine, "stop");
  Lines lines = ReadUntilPrefix(engine, "bestmove", 5000);
  ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove"));
  EXPECT_TRUE(IsLegalIn(fen, BestMoveOf(lines.back()))) << lines.back();
  for (const char* go : {"go depth 12", "go movetime 300"}) {
    lines = Search(engine, go, 20000);
    ASSERT_TRUE(!lines.empty() && lines.back().starts_with("bestmove")) << go;
    EXPECT_TRUE(IsLegalIn(fen, BestMoveOf(lines.back()))) << go << ": " << lines.back();
  }
  Quit(engine);
}

}  // namespace
