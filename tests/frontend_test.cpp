// The position and go commands, run in-process on the engine's own state.
#include <gtest/gtest.h>

#include <string>

#include "board/position.h"
#include "frontend/go_command.h"
#include "frontend/position_command.h"
#include "search/limits.h"
#include "search/searchstate.h"
#include "search/startup.h"
#include "search/clockplan.h"

namespace {

// Runs position and go lines directly through HandlePosition and ReadGoLimits, then compares the
// globals they leave behind: pos, root, positionCommand, limits and clockPlan. That state carries
// over from one command to the next and from one test to the next, so the order of table rows
// matters and the tests set the fields that would otherwise leak in. The go tests first set up a
// position, since the side to move decides whose clock and increment count.
void Prepare() {
  // The tables are built once per process, and each test asks for them itself, so any single test
  // can also run alone.
  static bool prepared = false;
  if (!prepared) InitTables();
  prepared = true;
}

// Plays a position line and tells whether it started a new game.
bool StartsNewGame(const std::string& line) {
  // 77 is a marker: a new game zeroes the previous score, while a continued game leaves the 77 in
  // place.
  root.previousScore = 77;
  HandlePosition(line.c_str());
  return root.previousScore == 0;
}

TEST(PositionCommand, NoticesNewGames) {
  Prepare();
  struct Step {
    const char* line;
    int gamePly;
    bool newGame;
  };
  // The rows form one sequence, each judged against the ply of the row before. A gain of 0 or 2
  // plies continues the game; anything else starts a new one. Only the ply counts: going from 5 to
  // 7 continues although the moves change from e2e4 to d2d4. A FEN with white to move at move 1
  // counts as ply 2, so after ply 1 it is a jump of one.
  const Step steps[] = {
      {"position startpos", 0, true},
      {"position startpos moves e2e4", 1, true},  // one ply on from the last position is a jump
      {"position startpos moves e2e4 e7e5 g1f3", 3, false},
      {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5", 5, false},
      {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5", 5, false},  // the same position again
      {"position startpos moves d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5", 7, false},
      {"position startpos moves d2d4", 1, true},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1", 2, true},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2 e8e7", 4, false},
      {"position startpos", 0, true},
  };
  // Discards the ply left by earlier tests; the line played next then makes 1 the last ply before
  // the first row.
  positionCommand.lastGamePly = 999;
  HandlePosition("position startpos moves e2e4");
  for (const Step& step : steps) {
    // This call plays the line, so it has to come before the check of pos.gamePly.
    const bool newGame = StartsNewGame(step.line);
    EXPECT_EQ(pos.gamePly, step.gamePly) << step.line;
    EXPECT_EQ(newGame, step.newGame) << step.line;
  }
}

TEST(PositionCommand, PlaysMovesUpToTheFirstThatCannotBePlayed) {
  Prepare();
  struct Case {
    const char* line;
    int gamePly;
    int rootSide;
    int rootEpSquare;
  };
  // Squares count from a1 = 0 along the ranks: e2e4 leaves e3 = 2 * 8 + 4 = 20, e7e5 leaves e6 = 5
  // * 8 + 4 = 44, and 0 means no en passant square. Where a word cannot be played, the later ones
  // are dropped too: after e2e5 the ply stays 1, and d7d5 is not tried.
  const Case cases[] = {
      {"position startpos moves e2e4", 1, BLACK, 20},
      {"position startpos moves e2e4 e7e5", 2, WHITE, 44},
      {"position startpos moves e2e4 e7e5 g1f3", 3, BLACK, 0},
      {"position startpos moves e2e4 e2e5 d7d5", 1, BLACK, 20},
      {"position startpos moves e2e4 xx e7e5", 2, WHITE, 44},  // short words are skipped
      {"position startpos moves e2e4 e7e5abcdefghijk g1f3", 1, BLACK, 20},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8q", 3, BLACK, 0},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8", 2, WHITE, 0},
      // A move into check is not played.
      {"position fen 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1 moves e1d2 e8d8", 2, WHITE, 0},
  };
  for (const Case& c : cases) {
    HandlePosition(c.line);
    EXPECT_EQ(pos.gamePly, c.gamePly) << c.line;
    EXPECT_EQ(pos.rootSide, c.rootSide) << c.line;
    EXPECT_EQ(pos.rootEpSquare, c.rootEpSquare) << c.line;
  }
}

// A refused position leaves nothing to search, whatever the board still holds, until a good one.
TEST(PositionCommand, RefusedPositionsLeaveNoneToSearch) {
  Prepare();
  const struct {
    const char* line;
    // The expected values alternate, so a flag left over from the previous row fails the check.
    bool playable;
  } steps[] = {
      {"position startpos moves e2e4", true},
      {"position fen 8/8/8/8/8/8/8/K7 w - - 0 1", false},
      {"position startpos", true},
      {"position fen", false},
      {"position fen R3k3/8/8/8/8/8/8/4K3 b - - 0 1", true},
      {"position fen R3k3/8/8/8/8/8/8/4K3 w - - 0 1", false},  // black in check, white to move
  };
  for (const auto& step : steps) {
    HandlePosition(step.line);
    EXPECT_EQ(positionCommand.positionPlayable, step.playable) << step.line;
  }
}

TEST(PositionCommand, StopsAGameBeforeTheHistoryRunsOut) {
  Prepare();
  std::string line = "position fen 4k1n1/8/8/8/8/8/8/4K1N1 w - - 0 400 moves";
  // Four knight moves restore the same placement, so the line stays legal at any length. The loop
  // adds about GAME_HISTORY_SIZE plies to a game already begun, more than fit, and play must stop
  // with MAX_PLY + 2 entries still free.
  for (int i = 0; i < GAME_HISTORY_SIZE / 4; i++) line += " g1f3 g8f6 f3g1 f6g8";
  HandlePosition(line.c_str());
  EXPECT_EQ(pos.gamePly, GAME_HISTORY_SIZE - MAX_PLY - 2);
}

struct GoCase {
  const char* line;
  int side;
  int timeMode;
  int maxDepth;
  double whiteMs;
  double blackMs;
  double incrementMs;  // the part a budget counts on
  int64_t nodeLimit;
  bool ponder;
};

// The clocks are compared exactly, without a tolerance, because the expected values are whole
// milliseconds or the UNLIMITED_MS constant itself.
void ExpectLimits(const GoCase& c) {
  EXPECT_EQ(clockPlan.timeMode, c.timeMode) << c.line;
  EXPECT_EQ(clockPlan.maxDepth, c.maxDepth) << c.line;
  EXPECT_EQ(clockPlan.timeLeftMs[WHITE], c.whiteMs) << c.line;
  EXPECT_EQ(clockPlan.timeLeftMs[BLACK], c.blackMs) << c.line;
  EXPECT_EQ(clockPlan.incrementMs, c.incrementMs) << c.line;
  EXPECT_EQ(limits.nodeLimit, c.nodeLimit) << c.line;
  EXPECT_EQ(limits.ponder, c.ponder) << c.line;
  EXPECT_EQ(limits.engineSide, c.side) << c.line;
}

void GoFrom(int side, const char* line) {
  HandlePosition(side == WHITE ? "position startpos" : "position startpos moves e2e4");
  ReadGoLimits(line);
}

TEST(GoCommand, AppliesTheLimitsInTheirOrder) {
  Prepare();
  const double NONE = UNLIMITED_MS;
  // Clock mode copies the mover's time to both sides less 10000 ms, never below 0: black's 50000
  // gives 40000, and 9000 gives 0. With movestogo 20 the deduction is 5000. Fixed modes write only
  // the mover's clock. Mate 3 becomes depth 6, and depths are held within 1 to 99.
  const GoCase cases[] = {
      {"go wtime 300000 winc 2000", WHITE, CLOCK_MODE, 99, 290000, 290000, 2000, 0, false},
      {"go wtime 60000 btime 50000 winc 1000 binc 2000", BLACK, CLOCK_MODE, 99, 40000, 40000, 2000, 0, false},
      {"go wtime 60000 movestogo 20", WHITE, MOVES_TO_GO_MODE, 99, 55000, 55000, 0, 0, false},
      {"go wtime 9000 btime 9000", WHITE, CLOCK_MODE, 99, 0, 0, 0, 0, false},
      {"go mate 3", WHITE, FIXED_MODE, 6, NONE, 0, 0, 0, false},
      {"go mate 0", WHITE, FIXED_MODE, 1, NONE, 0, 0, 0, false},
      {"go depth 0", BLACK, FIXED_MODE, 1, 0, NONE, 0, 0, false},
      {"go depth 500", WHITE, FIXED_MODE, 99, NONE, 0, 0, 0, false},
      // The move time comes later in the order and restores the default depth.
      {"go depth 5 movetime 1000", WHITE, FIXED_MODE, 99, 1000, 0, 0, 0, false},
      {"go movetime 1000 depth 5", WHITE, FIXED_MODE, 99, 1000, 0, 0, 0, false},
      {"go nodes 100000 depth 3", WHITE, FIXED_MODE, 99, NONE, 0, 0, 100000, false},
      {"go ponder wtime 20000 btime 20000", WHITE, CLOCK_MODE, 99, 10000, 10000, 0, 0, true},
      {"go infinite", BLACK, FIXED_MODE, 99, 0, NONE, 0, 0, false},
  };
  for (const GoCase& c : cases) {
    // Fixed modes leave the other side's clock alone, and missing words keep old values, so
    // without this reset the expected zeros would depend on the row before.
    clockPlan.timeLeftMs[WHITE] = clockPlan.timeLeftMs[BLACK] = 0;
    limits.incrementMs[WHITE] = limits.incrementMs[BLACK] = 0;
    clockPlan.incrementMs = 0;
    GoFrom(c.side, c.line);
    ExpectLimits(c);
  }
}

TEST(GoCommand, BareGoKeepsTheClocksOfThePreviousGo) {
  Prepare();
  // The increments differ so that the next go shows whose is used: black to move must get 2000,
  // not 3000.
  GoFrom(WHITE, "go wtime 60000 btime 50000 winc 3000 binc 2000");
  GoFrom(BLACK, "go");
  // The clock control rewrote both clocks to 50 s less the reserve; the kept increments stay.
  ExpectLimits({"go", BLACK, CLOCK_MODE, 99, 40000, 40000, 2000, 0, false});
}

TEST(GoCommand, ReadsSearchMovesToTheEndOfTheLine) {
  Prepare();
  HandlePosition("position startpos");
  ReadGoLimits("go depth 4 searchmoves e2e4 d2d4");
  EXPECT_STREQ(limits.searchMoves, "e2e4 d2d4");
  // A go without searchmoves must clear the list of the previous one, or the old restriction would
  // carry over.
  ReadGoLimits("go depth 4");
  EXPECT_STREQ(limits.searchMoves, "");
  ReadGoLimits("go searchmoves");
  EXPECT_STREQ(limits.searchMoves, "");
  std::string longLine = "go searchmoves";
  // 250 words of five characters make 1250, enough to force a cut.
  for (int i = 0; i < 250; i++) longLine += " e2e4";
  ReadGoLimits(longLine.c_str());
  EXPECT_LE(std::string(limits.searchMoves).size(), size_t(SEARCH_MOVES_MAX));
  // Ending in a complete e2e4 shows that the cut fell between words. A list shorter than four
  // characters would wrap the unsigned start and make substr throw.
  EXPECT_EQ(std::string(limits.searchMoves).substr(std::string(limits.searchMoves).size() - 4), "e2e4");
  // The cut keeps whole words that can name a move, and never empties the list: an empty one
  // would let every move.
  ReadGoLimits(("go searchmoves " + std::string(1200, 'x') + " g1f3").c_str());
  EXPECT_STREQ(limits.searchMoves, "g1f3");
  ReadGoLimits(("go searchmoves " + std::string(1200, 'x')).c_str());
  // 0000 is the UCI null move: it keeps the list non-empty without naming a playable move.
  EXPECT_STREQ(limits.searchMoves, "0000");
}

}  // namespace
