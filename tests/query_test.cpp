// "request position fen": answers from tables of this process, and from the real engine idle,
// after a search and during one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "base/options.h"
#include "board/position.h"
#include "board/setup.h"
#include "engine_process.h"
#include "frontend/query.h"
#include "search/sharedtables.h"
#include "search/transtable.h"
#include "test_support.h"

namespace {

// Black is to move here, so an entry stored for this position lands in black's table, while
// START_FEN_TEXT belongs to white's.
const char AFTER_E4_FEN[] = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
const char CASTLING_FEN[] = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
const char START_FEN_TEXT[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// What the query writes to standard output.
std::string Answer(const std::string& text) {
  // Text still buffered from earlier output has to leave before descriptor 1 is redirected, or it
  // would end up in the capture and spoil the exact comparisons.
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* capture = std::tmpfile();
  dup2(fileno(capture), 1);
  // Nothing flushes stdout between this call and the restore of descriptor 1, so the capture holds
  // what the query itself has pushed out to the descriptor by the time it returns.
  AnswerPositionQuery(text.c_str());
  dup2(saved, 1);
  close(saved);
  // The duplicated descriptor shares its file offset with `capture`, so after the query's writes
  // the offset stands at the end; without the rewind the loop below would read nothing.
  std::rewind(capture);
  std::string written;
  char buffer[256];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, capture)) > 0;) written.append(buffer, got);
  std::fclose(capture);
  return written;
}

class QueryTest : public testing::Test {
 protected:
  void SetUp() override {
    // `context` is global to the process and tests change it (one clears isMaster), so it is kept
    // here and put back in TearDown. `options` is not kept: a test that switches an option on has
    // to switch it off again.
    saved = context;
    std::snprintf(context.instanceName, sizeof context.instanceName, "%d", int(getpid()));
    context.isMaster = true;
    options.debugMode = false;
    // The instance name and the master flag are set before the tables are made. A failed assertion
    // in SetUp keeps the test body from running without tables.
    ASSERT_TRUE(CreateTables(0));
    transTables.searchId = 1;
  }
  // The tables go first, while `context` still carries the instance name they were created under.
  // One test has already released them itself by then, so a second release has to be harmless.
  void TearDown() override {
    ReleaseSharedTables();
    context = saved;
  }
  // Stores bounds for the position of the FEN as the search would: a score at or above beta is a
  // lower bound, one below it an upper bound.
  static void Store(const char* fen, const char* moveText, std::vector<std::pair<int, int>> scoresAndBetas) {
    // This replaces the global position and leaves it replaced. It must come first, because both
    // the move lookup and `pos.rootSide`, which picks the table, refer to the position set up
    // here.
    SetupFromFen(fen);
    const Move move = moveText ? FindMove(moveText) : NO_MOVE;
    // The depth is 4 for each store, and a second pair can add the other bound to the same entry:
    // {20, 20} then {50, 51} leaves a lower bound of 20 and an upper bound of 50.
    for (const auto& [score, beta] : scoresAndBetas) StoreTrans(pos.rootSide, score, 4, beta, move);
  }
  ProcessContext saved;
};

// A castling move takes its squares from the castling field of the query's own FEN.
TEST_F(QueryTest, WritesChess960CastlingWithTheSquaresOfItsFen) {
  const char fen[] = "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1";
  options.chess960 = true;
  // The king on b1 takes its own rook on a1, which is how Chess960 notation writes queen-side
  // castling. The last expectation reads the same stored entry with the option off, where it
  // becomes b1c1, the king's real destination.
  Store(fen, "b1a1", {{30, 30}});
  SetupFromFen(START_FEN);  // the engine's own position has its castling squares elsewhere
  EXPECT_EQ(Answer(fen), "response position move b1a1  score cp 30 lowerbound \n");
  EXPECT_EQ(Answer("rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1"), "response position move b1a1  score cp 30 lowerbound \n");
  // Also puts the option back for the tests that follow. A failed EXPECT above does not leave the
  // function, so this line is still reached.
  options.chess960 = false;
  EXPECT_EQ(Answer(fen), "response position move b1c1  score cp 30 lowerbound \n");
}

TEST_F(QueryTest, AnswersFromTheTableOfTheSideToMove) {
  // 25 against beta 25 gives a lower bound and 25 against beta 26 an upper one. The two meet, so
  // the answer carries no bound word, just the blank that follows the number.
  Store(AFTER_E4_FEN, "e7e5", {{25, 25}, {25, 26}});
  EXPECT_EQ(Answer(AFTER_E4_FEN), "response position move e7e5  score cp 25 \n");
  // The same placement with white to move is another table's.
  EXPECT_EQ(Answer("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"), "response position noinformation\n");

  // Castling is written as the king's move of the side to move.
  Store(CASTLING_FEN, "e8g8", {{-40, -41}});
  // This has the placement of CASTLING_FEN with the other side to move. Scores and bounds differ
  // on purpose: white's 40 is below 41, an upper bound, while black's -40 reaches -41, a lower
  // bound, so an answer from the wrong table would show.
  Store("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", {{40, 41}});
  EXPECT_EQ(Answer("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), "response position move e1c1  score cp 40 upperbound \n");
  // Castling rights, the en passant square, counters and anything after the FEN change nothing.
  for (const char* text : {CASTLING_FEN, "r3k2r/8/8/8/8/8/8/R3K2R b - - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b Kq e3 12 40",
                           "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1 moves e8g8 e1g1"})
    EXPECT_EQ(Answer(text), "response position move e8g8  score cp -40 lowerbound \n") << text;
}

TEST_F(QueryTest, WritesTheScoreOfTheBoundsItKnows) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> stores;
    const char* score;
  };
  // A mate score is 30000 less the plies to mate, and the answer counts moves: 29990 is 10 plies,
  // hence mate 5, and 29000 is 1000 plies, hence mate 500. The rows around 29000 and -29000 pin
  // down where centipawns end and mates begin.
  const std::vector<Case> cases = {
      {"a mate in 10 plies as a lower bound", {{29990, 29990}}, "score mate 5 lowerbound "},
      {"being mated in 10 plies as an upper bound", {{-29990, -29989}}, "score mate -5 upperbound "},
      {"both bounds: the lower one without a word", {{20, 20}, {50, 51}}, "score cp 20 "},
      {"both bounds equal", {{0, 0}, {0, 1}}, "score cp 0 "},
      {"29000 is a mate", {{29000, 0}}, "score mate 500 lowerbound "},
      {"28999 is not", {{28999, 0}}, "score cp 28999 lowerbound "},
      {"-29000 is a mate", {{-29000, -28999}}, "score mate -500 upperbound "},
      {"-28999 is not", {{-28999, -28998}}, "score cp -28999 upperbound "},
  };
  for (const Case& c : cases) {
    // The cases share one position, so a bound left by the previous case could join the new one
    // and turn a one-sided answer into a two-sided one.
    ClearTransTables();
    Store(START_FEN_TEXT, "g1f3", c.stores);
    EXPECT_EQ(Answer(START_FEN_TEXT), std::string("response position move g1f3  ") + c.score + "\n") << c.name;
  }
  // A move without any bound: the move and its two blanks only.
  SetupFromFen(START_FEN_TEXT);
  // Taken by reference, so the lines below edit the live table. The last case stored into a
  // freshly cleared table, so its entry with g1f3 sits in the first slot; erasing both bounds
  // leaves just the move.
  TransBucket& bucket = transTables.transTable[WHITE][pos.hashKey.index % transTables.transBuckets];
  bucket.first.upper = NO_UPPER_BOUND;
  bucket.first.lower = NO_LOWER_BOUND;
  EXPECT_EQ(Answer(START_FEN_TEXT), "response position move g1f3  \n");
}

TEST_F(QueryTest, NoMoveOrNoMatchIsNoInformation) {
  Store(AFTER_E4_FEN, nullptr, {{10, 11}});  // an upper bound into an empty slot records no move
  const char* const texts[] = {AFTER_E4_FEN, START_FEN_TEXT, "", "8/8/8", "not a fen at all"};
  for (const char* text : texts) EXPECT_EQ(Answer(text), "response position noinformation\n") << text;
  // Without tables (before "uci") nothing is known.
  Store(START_FEN_TEXT, "e2e4", {{5, 5}});
  // The entry for e2e4 was stored just before, so "noinformation" now comes from the absent tables
  // and not from an absent entry.
  ReleaseSharedTables();
  EXPECT_EQ(Answer(START_FEN_TEXT), "response position noinformation\n");
}

TEST_F(QueryTest, TheLastMatchingSlotAnswers) {
  SetupFromFen(START_FEN_TEXT);
  TransBucket& bucket = transTables.transTable[WHITE][pos.hashKey.index % transTables.transBuckets];
  // Upper bound 30 and lower bound 10 here, against an upper bound alone in the second slot. Both
  // slots carry the position's lock, so the differing moves and scores tell which one answered.
  bucket.first = TransEntry{pos.hashKey.lock, FindMove("d2d4"), 30, 10, 3, 3, 0};
  bucket.second = TransEntry{pos.hashKey.lock, FindMove("c2c4"), 30, -30000, 2, NO_DEPTH, 1};
  EXPECT_EQ(Answer(START_FEN_TEXT), "response position move c2c4  score cp 30 upperbound \n");
  // Flipping one bit makes the second slot belong to another position, and the answer falls back
  // to the first: its lower bound of 10, without a bound word because both bounds are known.
  bucket.second.lock = pos.hashKey.lock ^ 1;
  EXPECT_EQ(Answer(START_FEN_TEXT), "response position move d2d4  score cp 10 \n");
}

TEST_F(QueryTest, LeavesThePositionAndTheTablesAlone) {
  Store(AFTER_E4_FEN, "e7e5", {{25, 25}});
  SetupFromFen(CASTLING_FEN);
  // A raw byte copy catches a change in any field. The position differs from those queried below,
  // so a query that left its own board behind would be noticed.
  const std::vector<char> board(reinterpret_cast<const char*>(&pos), reinterpret_cast<const char*>(&pos + 1));
  std::vector<std::vector<char>> tables;
  for (const TransBucket* table : transTables.transTable)
    tables.emplace_back(reinterpret_cast<const char*>(table),
                        reinterpret_cast<const char*>(table + transTables.transBuckets));
  // Besides a hit and a miss, the texts include a board without kings and one with sixteen, as odd
  // input must leave the state untouched too.
  for (const char* text : {AFTER_E4_FEN, START_FEN_TEXT, "8/8/8/8/8/8/8/8 b", "kkkkkkkk/KKKKKKKK/8/8/8/8/8/8 w"})
    Answer(text);
  EXPECT_EQ(std::memcmp(board.data(), &pos, board.size()), 0);
  for (int side : {WHITE, BLACK})
    EXPECT_EQ(std::memcmp(tables[side].data(), transTables.transTable[side], tables[side].size()), 0);
}

TEST_F(QueryTest, AWorkerAnswersNothing) {
  // A matching entry exists, so the silence below is due to the worker role: not even
  // "noinformation" is written.
  Store(AFTER_E4_FEN, "e7e5", {{25, 25}});
  context.isMaster = false;
  EXPECT_EQ(Answer(AFTER_E4_FEN), "");
  EXPECT_EQ(Answer(START_FEN_TEXT), "");
}

// ---- The engine ---------------------------------------------------------------------------------

const std::regex ANSWER_WITH_MOVE(
    "response position move ([a-h][1-8][a-h][1-8][qnbr]?)  "
    "score (cp -?[0-9]+|mate -?[0-9]+)( lowerbound| upperbound)? ");

// The next line that begins with `prefix`, empty after a time-out.
std::string NextLineStarting(EngineProcess& engine, const std::string& prefix, int timeoutMs = 20000) {
  // The time-out applies to each line read, not to the whole wait, and lines that don't match are
  // dropped for good.
  for (std::string line; ReadEngineLine(engine, line, timeoutMs);)
    if (line.starts_with(prefix)) return line;
  return "";
}

TEST(QueryEngine, AnswersBeforeUciAndForUnknownPositions) {
  EngineProcess engine = StartEngine();
  SendToEngine(engine, std::string("request position fen ") + START_FEN_TEXT);
  EXPECT_EQ(NextLineStarting(engine, "response"), "response position noinformation");
  SendToEngine(engine, "uci");
  ReadUntil(engine, "uciok");
  for (const std::string& line : {std::string("request position fen ") + AFTER_E4_FEN,
                                  std::string("request position fen"), std::string("request position fen   ")}) {
    SendToEngine(engine, line);
    EXPECT_EQ(NextLineStarting(engine, "response"), "response position noinformation") << line;
  }
  // The debug echo names the text after the command word, its blank included.
  SendToEngine(engine, "debug on");
  SendToEngine(engine, std::string("request position fen ") + AFTER_E4_FEN);
  SendToEngine(engine, "isready");
  // The whole list is compared, with "readyok" as the end mark, so an extra or reordered line
  // fails as well. The two blanks after "fen:" are the message's own and the one kept from the
  // command.
  EXPECT_EQ(ReadUntil(engine, "readyok"),
            (std::vector<std::string>{std::string("info string QEL got request position fen ") + AFTER_E4_FEN,
                                      std::string("info string Request move for fen:  ") + AFTER_E4_FEN,
                                      "response position noinformation", "info string QEL got isready", "readyok"}));
  Quit(engine);
}

TEST(QueryEngine, AfterASearchGivesTheRootMoveAndBounds) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go depth 5");
  std::smatch best;
  const std::string bestLine = NextLineStarting(engine, "bestmove ");
  ASSERT_TRUE(std::regex_search(bestLine, best, std::regex("^bestmove (\\S+)"))) << bestLine;

  SendToEngine(engine, std::string("request position fen ") + START_FEN_TEXT);
  const std::string answer = NextLineStarting(engine, "response");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(answer, match, ANSWER_WITH_MOVE)) << answer;
  // The search leaves its root position in the table, so the move found there must be the one it
  // played.
  EXPECT_EQ(match[1].str(), best[1].str());
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Qk c6 7 30"}) {
    SendToEngine(engine, std::string("request position fen ") + fen);
    EXPECT_EQ(NextLineStarting(engine, "response"), answer) << fen;
  }
  SendToEngine(engine, "request position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(NextLineStarting(engine, "response"), "response position noinformation");
  Quit(engine);
}

TEST(QueryEngine, AnsweredDuringASearchWithoutDisturbingIt) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go infinite");
  // By the fourth iteration the root has an entry with a move, so the query has something to find.
  ASSERT_FALSE(NextLineStarting(engine, "info depth 4 ").empty());
  SendToEngine(engine, std::string("request position fen ") + START_FEN_TEXT);
  // Lines of the search may come before the answer.
  int depth = 4;
  std::string line;
  // sscanf leaves `depth` as it was for lines of another form, so it ends as the last depth seen
  // before the answer. After a time-out `line` is no answer and the match below fails.
  while (ReadEngineLine(engine, line, 20000) && !line.starts_with("response"))
    std::sscanf(line.c_str(), "info depth %d", &depth);
  EXPECT_TRUE(std::regex_match(line, ANSWER_WITH_MOVE)) << line;
  // The search goes on to deeper iterations and ends only when told.
  EXPECT_FALSE(NextLineStarting(engine, "info depth " + std::to_string(depth + 1) + " ").empty());
  SendToEngine(engine, "stop");
  EXPECT_TRUE(std::regex_match(NextLineStarting(engine, "bestmove"), std::regex("bestmove [a-h][1-8][a-h][1-8].*")));
  Quit(engine);
}

}  // namespace
