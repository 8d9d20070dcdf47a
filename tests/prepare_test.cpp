// Piece-square tables shaped by the root position.
#include <gtest/gtest.h>

#include "board/makemove.h"
#include "board/movestack.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/material.h"
#include "eval/prepare.h"
#include "search/startup.h"

namespace {

constexpr char START[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

constexpr int Sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

void Prepare(const char* fen) {
  static const bool tablesBuilt = (InitTables(), true);
  (void)tablesBuilt;
  SetupFromFen(fen);
  PrepareEvaluation();
}

// The table that the piece on `pieceSquare` got, read at `square`.
int TableOf(const char* pieceSquare, const char* square) {
  const int from = Sq(pieceSquare);
  return searchBoard.pst[pos.colourAt[from]][pos.slotAt[from]][Sq(square)];
}

struct TableCase {
  const char* fen;
  const char* piece;   // square of the piece whose table is read
  const char* square;  // where it is read
  int value;
};

void ExpectTables(const TableCase* begin, const TableCase* end) {
  for (const TableCase* c = begin; c != end; c++) {
    SCOPED_TRACE(std::string(c->fen) + "  " + c->piece + " on " + c->square);
    Prepare(c->fen);
    EXPECT_EQ(TableOf(c->piece, c->square), c->value);
  }
}

TEST(PrepareEvaluation, SourceTablesAndTheirBlackMirrors) {
  const TableCase cases[] = {
      {START, "b1", "d5", 38},
      {START, "b1", "a3", 2},
      {START, "b1", "a6", 8},
      // Black's knights read the mirror, except on the a- and h-file of the third and sixth ranks.
      {START, "b8", "c6", 22},
      {START, "b8", "b7", 8},
      {START, "b8", "d1", 10},
      {START, "b8", "a3", 2},
      {START, "b8", "h3", 2},
      {START, "b8", "a6", 8},
      {START, "g8", "h6", 8},
      {START, "a8", "a8", -15},
      {START, "a8", "a2", -6},
      {START, "h1", "d8", 5},
      {START, "d8", "b6", -6},
      {START, "d1", "b3", -6},
      {START, "c1", "g7", 26},
      {START, "c1", "h6", 24},
      {START, "c8", "g2", 26},
      {START, "f8", "b7", 22},
  };
  ExpectTables(std::begin(cases), std::end(cases));
}

TEST(PrepareEvaluation, CastlingZonesLoseWhatIsMissingOfThePawnCover) {
  const TableCase cases[] = {
      // Stage 0 and much material: the king tables are the opening table plus the zones.
      {START, "e1", "f1", -4},
      {START, "e1", "g1", 0},
      {START, "e1", "h1", -4},
      {START, "e1", "e4", -24},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPP1P/RNBQKBNR w KQkq - 0 1", "e1", "f1", -24},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPP1P/RNBQKBNR w KQkq - 0 1", "e1", "g1", -20},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPP1P/RNBQKBNR w KQkq - 0 1", "e1", "h1", -24},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPP1P/RNBQKBNR w KQkq - 0 1", "e1", "e1", -10},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPP1P/RNBQKBNR w KQkq - 0 1", "e1", "c1", -4},
      {"rnbqkbnr/pppppppp/8/8/8/6P1/PPPPPP1P/RNBQKBNR w KQkq - 0 1", "e1", "g1", 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPP1PP/RNBQKBNR w KQkq - 0 1", "e1", "g1", -10},
      // Only while that rook can still castle.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPP1P/RNBQKBNR w Qkq - 0 1", "e1", "g1", 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/P1PPPPPP/RNBQKBNR w KQkq - 0 1", "e1", "a1", -24},
      {"rnbqkbnr/pppppppp/8/8/8/8/P1PPPPPP/RNBQKBNR w KQkq - 0 1", "e1", "d1", -30},
      {"rnbqkbnr/pppppp1p/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e8", "g8", -20},
      {"rnbqkbnr/pppppp1p/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e8", "h8", -24},
      {"rnbqkbnr/pppppp1p/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e1", "g1", 0},
      // At stage 10 the zones cost nothing, even without any cover.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "g1", 6},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e8", "c8", 12},
  };
  ExpectTables(std::begin(cases), std::end(cases));
}

TEST(PrepareEvaluation, KingTablesBlendTheStagesAndPullTowardThePawns) {
  const TableCase cases[] = {
      // Stage 10 without pawns: the endgame table.
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1", "a1", 0},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1", "d4", 36},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1", "b2", 12},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e8", "h5", 18},
      // Queens off: stage 5 halves each table, truncating toward zero; kingActivityStage is 0.
      {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", "e1", "a1", -2},
      {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", "e1", "d4", 6},
      {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", "e8", "a8", -1},
      // A free pawn pulls both kings, five times the distance to two squares ahead of it.
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e1", "a1", -43},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e1", "d4", 30},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e1", "e4", 36},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e1", "g1", -25},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e8", "a1", -43},
      // On the seventh rank it aims at the promotion square.
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e1", "a1", -68},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e1", "e8", 18},
      // Blocked pawns, and pawns whose path an enemy pawn attacks, pull toward themselves.
      {"4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", "e1", "a1", -18},
      {"4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", "e8", "e4", 35},
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e1", "a1", -13},
  };
  ExpectTables(std::begin(cases), std::end(cases));
}

TEST(PrepareEvaluation, PawnTablesAdvanceShelterAndStorm) {
  constexpr char KING_CASTLED[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 w kq - 0 1";
  constexpr char OPPOSITE_WINGS[] = "rnbq1rk1/pppppppp/8/8/8/8/PPPPPPPP/1KBQ1BNR w - - 0 1";
  const TableCase cases[] = {
      // The d4 pawn with and without a neighbour file, at stage 0 and at stage 10.
      {"rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1", "d4", "d4", 15},
      {"rnbqkbnr/pppppppp/8/8/3P4/8/PP4PP/RNBQKBNR w KQkq - 0 1", "d4", "d4", 7},
      {"4k3/8/8/8/3PP3/8/8/4K3 w - - 0 1", "d4", "d4", 21},
      {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "d4", "d4", 10},
      // Black reads the advance table turned by half a turn.
      {START, "c7", "c7", 4},
      {START, "f7", "f7", 0},
      {START, "c2", "c2", 0},
      {START, "f2", "f2", 4},
      {START, "e7", "c5", 10},
      // An unmoved king shelters the wing pawns of the first three ranks.
      {START, "a2", "a2", 9},
      {START, "a2", "a3", 11},
      {START, "a2", "a4", 6},
      {START, "h7", "h7", 9},
      // A moved king shelters the pawns near it, off the d- and e-files.
      {KING_CASTLED, "g2", "f2", 9},
      {KING_CASTLED, "g2", "h3", 9},
      {KING_CASTLED, "g2", "f3", 7},
      {KING_CASTLED, "g2", "e2", 0},
      {KING_CASTLED, "g2", "a2", 4},
      // Kings on opposite wings: the pawns storm the enemy king's wing.
      {OPPOSITE_WINGS, "a2", "g4", 18},
      {OPPOSITE_WINGS, "a2", "b4", 6},
      {OPPOSITE_WINGS, "a7", "b5", 18},
      {OPPOSITE_WINGS, "a7", "g5", 6},
  };
  ExpectTables(std::begin(cases), std::end(cases));
}

TEST(PrepareEvaluation, KnightsGainNearEveryEnemyPiece) {
  // Stage 10: each enemy piece within two squares adds 4.
  const TableCase cases[] = {
      {"4k3/8/8/8/8/8/8/N3K2n w - - 0 1", "a1", "e6", 40},
      {"4k3/8/8/8/8/8/8/N3K2n w - - 0 1", "a1", "g2", 12},
      {"4k3/8/8/8/8/8/8/N3K2n w - - 0 1", "a1", "e5", 38},
      {"4k3/8/8/8/8/8/8/N3K2n w - - 0 1", "h1", "c2", 38},
  };
  ExpectTables(std::begin(cases), std::end(cases));
}

TEST(PrepareEvaluation, RootValues) {
  struct RootCase {
    const char* fen;
    int kingActivityStage;
    bool oppositeWings;
  };
  const RootCase cases[] = {
      {START, 0, false},
      {"rnbq1rk1/pppppppp/8/8/8/8/PPPPPPPP/1KBQ1BNR w - - 0 1", 0, true},
      {"3qk3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 w - - 0 1", 6, false},
      {"6k1/8/8/8/8/8/8/1K6 w - - 0 1", 10, false},  // opposite wings, but not early in the game
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.fen);
    Prepare(c.fen);
    EXPECT_EQ(pos.kingActivityStage, c.kingActivityStage);
    EXPECT_EQ(rootPreparation.oppositeWings, c.oppositeWings);
  }
}

TEST(PrepareEvaluation, SliderSquaresNextToTheEnemyKingStartAfreshEachTime) {
  Prepare(START);
  PrepareEvaluation();
  EXPECT_EQ(rootPreparation.sliderSquareBonus[BLACK][Sq("e1")], 10);
  EXPECT_EQ(rootPreparation.sliderSquareBonus[BLACK][Sq("d2")], 10);
  EXPECT_EQ(rootPreparation.sliderSquareBonus[BLACK][Sq("e3")], 0);
  EXPECT_EQ(rootPreparation.sliderSquareBonus[WHITE][Sq("f7")], 10);
  EXPECT_EQ(rootPreparation.sliderSquareBonus[WHITE][Sq("e6")], 0);
  EXPECT_EQ(rootPreparation.sliderSquareBonus[WHITE][Sq("e1")], 0);
}

TEST(PieceSquareSums, RecomputedSumsSkipCapturedPiecesAndMatchMake) {
  Prepare("4k3/8/8/n7/8/8/8/R3K3 w - - 0 1");
  ComputePieceSquareSums();
  EXPECT_EQ(pos.pieceSquareSum[WHITE], 18 - 15);  // king e1, rook a1
  EXPECT_EQ(pos.pieceSquareSum[BLACK], 18 + 8);   // king e8, knight a5

  MakeMove(MakeMoveCode(CAPTURE, Sq("a1"), Sq("a5")), WHITE);
  const int whiteAfterMake = pos.pieceSquareSum[WHITE];
  const int blackAfterMake = pos.pieceSquareSum[BLACK];
  ComputePieceSquareSums();
  EXPECT_EQ(pos.pieceSquareSum[WHITE], whiteAfterMake);
  EXPECT_EQ(pos.pieceSquareSum[BLACK], blackAfterMake);
  EXPECT_EQ(pos.pieceSquareSum[BLACK], 18);
}

TEST(PieceSquareSums, PromotedPieceKeepsItsSlotTableUntilTheNextPreparation) {
  Prepare("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
  ComputePieceSquareSums();
  const int slot = pos.slotAt[Sq("e7")];
  const int before = pos.pieceSquareSum[WHITE];
  const int pawnOnSeventh = searchBoard.pst[WHITE][slot][Sq("e7")];
  ASSERT_EQ(pawnOnSeventh, 23);

  MakeMove(MakeMoveCode(PROMOTE_QUEEN, Sq("e7"), Sq("e8")), WHITE);
  EXPECT_EQ(pos.pieceSquareSum[WHITE], before - pawnOnSeventh);  // the pawn table holds 0 on e8

  PrepareEvaluation();
  EXPECT_EQ(searchBoard.pst[WHITE][slot][Sq("e8")], -3);
  EXPECT_EQ(searchBoard.pst[WHITE][slot][Sq("d4")], 6);
}

}  // namespace
