// The draw rules read from the game history: repetitions and the fifty-move rule.
#include <gtest/gtest.h>

#include <string>

#include "board/makemove.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/position_command.h"
#include "search/draw.h"
#include "search/startup.h"

namespace {

class DrawRuleTest : public testing::Test {
 protected:
  void SetUp() override { InitTables(); }

  void SetUpGame(const std::string& line) {
    HandlePosition(line.c_str());
    side = pos.rootSide;
    ep = pos.rootEpSquare;
  }

  // Plays one move of the line searched from the root.
  void Play(const char* text) {
    Move move = NO_MOVE;
    ASSERT_TRUE(ParseMoveText(text, side, ep, move)) << text;
    ep = MakeMove(move, side);
    side ^= 1;
  }

  // The search's null move: a record with lock word 0 and the other side to move.
  void PlayNullMove() {
    pos.gameHistory[++pos.gamePly] = HistoryRecord{NULL_MOVE_CODE, 0, 0, 0};
    ep = 0;
    side ^= 1;
  }

  int side = WHITE;
  int ep = 0;
};

// Where the position on the board would stand in the search; the root is ply 1.
const int PLIES[] = {1, 2, 3, 4, 40, 150};

TEST_F(DrawRuleTest, FirstRepetitionDrawsFromThreePliesBelowTheRoot) {
  // Back to the position right after the pawn move, the last irreversible one.
  SetUpGame("position startpos moves e2e4 g8f6 g1f3 f6g8 f3g1");
  ASSERT_EQ(pos.gamePly, 5);
  ASSERT_EQ(pos.lastIrreversiblePly, 1);
  for (int ply : PLIES) EXPECT_EQ(IsDrawByRule(ply), ply > 2) << "ply " << ply;

  // Reached inside the search line, eight plies after its first occurrence.
  SetUpGame("position startpos moves g1f3 g8f6");
  for (const char* move : {"f3g1", "b8c6", "b1c3", "f6g8", "g1f3", "g8f6", "c3b1", "c6b8"}) {
    EXPECT_FALSE(IsDrawByRule(3)) << "before " << move;
    Play(move);
  }
  EXPECT_TRUE(IsDrawByRule(10));
  EXPECT_FALSE(IsDrawByRule(2));
}

// X (rook a1, kings e1 and e8, black to move) at ply 3; the same squares with white to move at
// ply 8, after both sides lost a tempo; X again at ply 13.
class TempoLossTest : public DrawRuleTest {
 protected:
  void PlayToX() { SetUpGame("position fen 4k3/8/8/8/8/8/8/R2K4 w - - 0 1 moves d1e1"); }
  void PlayToOtherSide() {
    for (const char* move : {"e8d8", "a1a3", "d8d7", "a3a1", "d7e8"}) Play(move);
  }
  void PlayToXAgain() {
    for (const char* move : {"a1a3", "e8d8", "a3a2", "d8e8", "a2a1"}) Play(move);
  }
};

TEST_F(TempoLossTest, SameSquaresWithTheOtherSideToMoveAreNoRepetition) {
  PlayToX();
  const uint32_t lockX = pos.hashKey.lock;
  PlayToOtherSide();
  ASSERT_EQ(pos.hashKey.lock, lockX);
  ASSERT_EQ(side, WHITE);
  EXPECT_FALSE(IsDrawByRule(5));
  PlayToXAgain();
  ASSERT_EQ(pos.gamePly, 13);
  EXPECT_TRUE(IsDrawByRule(5));
}

TEST_F(TempoLossTest, IrreversibleMoveBetweenTheOccurrencesPreventsTheDraw) {
  PlayToX();
  PlayToOtherSide();
  PlayToXAgain();
  // No game repeats across a pawn move or a capture, so the scan must stop at the last one.
  pos.lastIrreversiblePly = 4;
  EXPECT_FALSE(IsDrawByRule(5));
  // The position the irreversible move reached is still part of the scan.
  pos.lastIrreversiblePly = 3;
  EXPECT_TRUE(IsDrawByRule(5));
}

TEST_F(DrawRuleTest, NullMoveStopsTheScan) {
  // X: rook a1, kings e1 and e8, black to move, reached by a move (ply 3).
  SetUpGame("position fen 4k3/8/8/8/8/8/8/R2K4 w - - 0 1 moves d1e1");
  const uint32_t lockX = pos.hashKey.lock;
  Play("e8d8");
  PlayNullMove();  // record 5, on the plies the scan looks at
  for (const char* move : {"d8e8", "a1a3", "e8d8", "a3a2", "d8e8", "a2a1"}) Play(move);
  ASSERT_EQ(pos.hashKey.lock, lockX);
  ASSERT_EQ(side, BLACK);
  EXPECT_FALSE(IsDrawByRule(10));
  // The same records with a real position at record 5 reach back to X.
  pos.gameHistory[5].lock = lockX ^ 1;
  EXPECT_TRUE(IsDrawByRule(10));
}

TEST_F(DrawRuleTest, HundredReversiblePliesDrawBelowTheRoot) {
  struct Case {
    const char* line;
    bool draw;  // at every ply but the root
  };
  const Case cases[] = {
      {"position fen 8/8/4k3/8/8/4K3/8/R7 w - - 99 60", false},
      {"position fen 8/8/4k3/8/8/4K3/8/R7 w - - 100 60", true},
      {"position fen 8/8/4k3/8/8/4K3/8/R7 w - - 99 60 moves e3e2", true},
      {"position fen 8/8/4k3/8/8/4K3/8/R7 w - - 120 60", true},
      // A capture starts the count again.
      {"position fen 8/8/4k3/8/8/4K3/8/R3r3 w - - 99 60 moves a1e1", false},
      // So does a pawn move.
      {"position fen 8/p7/4k3/8/8/4K3/8/R7 b - - 99 60 moves a7a6", false},
  };
  for (const Case& c : cases) {
    SetUpGame(c.line);
    EXPECT_FALSE(IsDrawByRule(1)) << c.line;
    for (int ply : {2, 3, 40}) EXPECT_EQ(IsDrawByRule(ply), c.draw) << c.line << " at ply " << ply;
  }
}

}  // namespace
