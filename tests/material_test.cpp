// Material tables by MaterialKey, and the game stage with the weights that follow it.
#include <gtest/gtest.h>

#include "board/position.h"
#include "board/setup.h"
#include "eval/material.h"
#include "eval/prepare.h"
#include "search/startup.h"

namespace {

void LoadPosition(const char* fen) {
  // The initializer of the static runs InitTables on the first call alone, and the comma gives it
  // the value true. Later calls go straight to the setup.
  static const bool tablesBuilt = (InitTables(), true);
  (void)tablesBuilt;
  SetupFromFen(fen);
}

struct KeyCase {
  // Each piece adds its unit: pawn 0x001, knight 0x010, dark bishop 0x040, light bishop 0x080,
  // rook 0x100, queen 0x400. The starting army is 0x008 + 0x020 + 0x0C0 + 0x200 + 0x400 = 0x6E8.
  uint32_t key;
  // `plain` is 100, 300, 300, 500 and 900 a piece, `worth` follows rules for combinations as well,
  // and `pieces` leaves pawns out. A bishop pair is plain 600 but worth 784, which is 20 more than
  // twice 382.
  int worth, plain, pieces;
  const char* what;
};

TEST(MaterialTables, WorthPlainMaterialAndPieceCountOfKeys) {
  const KeyCase cases[] = {
      {0x000, 0, 0, 0, "bare king"},
      {0x010, 300, 300, 1, "lone knight"},
      {0x040, 382, 300, 1, "lone dark bishop"},
      {0x080, 382, 300, 1, "lone light bishop"},
      {0x0C0, 784, 600, 2, "bishop pair"},
      {0x100, 571, 500, 1, "lone rook"},
      {0x400, 1150, 900, 1, "lone queen"},
      {0x020, 660, 600, 2, "two knights"},
      {0x001, 120, 100, 0, "one pawn"},
      {0x008, 680, 800, 0, "eight pawns"},
      {0x6E8, 4438, 3900, 7, "starting army"},
      {0x6E0, 3822, 3100, 7, "starting pieces without pawns"},
      // The rules test single bits, not counts.
      {0xC00, 3550, 2700, 3, "three queens take the lone-queen rule"},
      {0x800, 2400, 1800, 2, "two queens take no queen rule"},
      {0x300, 1705, 1500, 3, "three rooks take both rook rules"},
      {0x430, 2289, 1800, 4, "queen and three knights take the queen-knight bonus"},
      {0x420, 1920, 1500, 3, "queen and two knights do not"},
      {0x030, 1020, 900, 3, "three knights take the knight rule"},
      // With pawns the endgame factor comes from the pieces alone, and from their finished entry.
      {0x108, 1243, 1300, 1, "rook and eight pawns"},
      {0x228, 2510, 2400, 4, "two rooks, two knights and eight pawns"},
  };
  // The checks read the tables by key, not the board. Loading a position is what builds them.
  LoadPosition(START_FEN);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(materialTables.materialValue[c.key], c.worth);
    EXPECT_EQ(materialTables.plainMaterial[c.key], c.plain);
    EXPECT_EQ(materialTables.pieceCount[c.key], c.pieces);
  }
}

struct StageCase {
  const char* fen;
  int stage;
  int knightProximity, bishopOutpost, kingFile, kingEnemyFile, middlegame, uncastled, kingSafety;
};

TEST(GameStage, StageAndItsWeightsFromThePieces) {
  // In these rows middlegame is 10 minus the stage, kingFile minus twice that, kingEnemyFile minus
  // once, and kingSafety four times it up to stage 7. Stage 6 gives 4, -8, -4 and 16. Without
  // queens the uncastled penalty is minus the stage: -5, -9, -10.
  const StageCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, 3, -20, -10, 10, -40, 40},
      // Queens off: two stages more than the pieces' worth gives.
      {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", 5, 2, 5, -10, -5, 5, -5, 20},
      {"r3k3/pppppppp/8/8/8/8/PPPPPPPP/R3K3 w - - 0 1", 10, 4, 8, 0, 0, 0, -10, 0},
      {"q2rk3/pppppppp/8/8/8/8/PPPPPPPP/Q2RK3 w - - 0 1", 6, 2, 6, -8, -4, 4, -5, 16},
      // One queen on the board counts as queens for the uncastled penalty; king safety ends at 8.
      {"3qk3/8/8/8/8/8/8/R2QK3 w - - 0 1", 7, 3, 6, -6, -3, 3, -5, 12},
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", 8, 3, 7, -4, -2, 2, -4, 0},
      // Without queens 9 stays 9, while 8 becomes 10.
      {"r3k3/8/8/8/8/8/8/R3K1N1 w - - 0 1", 9, 3, 7, -2, -1, 1, -9, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 10, 4, 8, 0, 0, 0, -10, 0},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.fen);
    LoadPosition(c.fen);
    UpdateStage();
    EXPECT_EQ(pos.stage, c.stage);
    EXPECT_EQ(weights.knightProximityBonus, c.knightProximity);
    EXPECT_EQ(weights.bishopOutpostBonus, c.bishopOutpost);
    EXPECT_EQ(weights.kingFileWeight, c.kingFile);
    EXPECT_EQ(weights.kingEnemyFileWeight, c.kingEnemyFile);
    EXPECT_EQ(weights.middlegameWeight, c.middlegame);
    EXPECT_EQ(weights.uncastledPenalty, c.uncastled);
    EXPECT_EQ(weights.kingSafetyWeight, c.kingSafety);
  }
}

TEST(GameStage, WeightsRecomputedOnlyWhenTheStageChanges) {
  LoadPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  UpdateStage();
  ASSERT_EQ(pos.stage, 0);
  // 999 serves as a mark: it survives as long as UpdateStage finds the stage unchanged and skips
  // the weights.
  weights.middlegameWeight = 999;

  // The key alone is lowered, by one knight's unit; the board keeps the knight.
  pos.materialKey[BLACK] -= 16;  // a knight off leaves the stage at 0
  UpdateStage();
  EXPECT_EQ(pos.stage, 0);
  EXPECT_EQ(weights.middlegameWeight, 999);

  pos.materialKey[BLACK] -= 1024;  // and the queen too moves it on
  UpdateStage();
  EXPECT_EQ(pos.stage, 1);
  EXPECT_EQ(weights.middlegameWeight, 9);
}

TEST(GameStage, NewGameAndSetupMarkTheStagesUncomputed) {
  LoadPosition(START_FEN);
  UpdateStage();
  // Set to something other than -1, so that the value found below must come from the reset. It is
  // set again before the setup, where UpdateStage first moves the stage off -1.
  pos.kingActivityStage = 3;
  ResetToStartPosition();
  EXPECT_EQ(pos.stage, -1);
  EXPECT_EQ(pos.kingActivityStage, -1);

  UpdateStage();
  pos.kingActivityStage = 3;
  SetupFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(pos.stage, -1);
  EXPECT_EQ(pos.kingActivityStage, -1);
}

}  // namespace
