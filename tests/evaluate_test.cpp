// The static evaluation: its layers, the whole-board terms and the piece terms, on whole positions.
#include "eval/evalcache.h"
#include "eval/evaluate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "base/options.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "eval/attackmap.h"
#include "eval/material.h"
#include "eval/prepare.h"
#include "search/sharedtables.h"
#include "tablebase/tablebase.h"
#include "test_support.h"

namespace {

constexpr char START[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr char TABLES[] = "/usr/share/gaviotatb/gtb4";
constexpr int UNSET = -7;  // what inCheck holds when Evaluate did not write it

// Loads the position and prepares it as the search prepares its root.
void Prepare(const char* fen) {
  LoadFen(fen);
  searchBoard.epSquare[0] = pos.rootEpSquare;
  PrepareEvaluation();
  ComputePieceSquareSums();
}

// The first iterations: every position gets the full evaluation.
void EarlyInSearch() {
  progress.rootScore = 0;
  progress.rootFirst = 0;
  progress.iterationDepth = 0;
}

// A late iteration whose root score is far from every quick score: only little material or the
// layers before the decision bring the full evaluation.
void LateInSearch() {
  progress.rootScore = 20000;
  progress.rootFirst = 0;
  progress.iterationDepth = 10;
}

int EvaluateAt(int side, int ply, int& inCheck) {
  inCheck = UNSET;
  return Evaluate(side, ply, inCheck);
}

// Prepares the position and evaluates it for the side to move at the root; the fixtures that
// use it are legal, so that the full evaluation's record is theirs.
int Score(const char* fen) {
  Prepare(fen);
  int inCheck;
  const int score = EvaluateAt(pos.rootSide, 1, inCheck);
  EXPECT_NE(score, ILLEGAL_SCORE) << fen;
  return score;
}

const SideTerms& TermsOf(int side) { return evaluation.fullEvaluation.terms[side]; }

class EvaluateTest : public testing::Test {
 protected:
  void SetUp() override {
    savedOptions = options;
    options.materialOnly = false;
    options.useNalimov = true;
    options.tablebasePieces = 0;
    EarlyInSearch();
    ClearEvalCaches();
  }
  void TearDown() override { options = savedOptions; }
  EngineOptions savedOptions;
};

TEST_F(EvaluateTest, AttackMapsCountAttackersAndFlagTheirTypes) {
  struct Case {
    const char* fen;
    int side;
    const char* square;
    int entry;
  };
  const Case cases[] = {
      {START, WHITE, "e2", 4 | 0x0100 | 0x0200 | 0x1800 | 0x2800},  // king, queen, bishop, knight
      {START, WHITE, "f3", 3 | 0x4000 | 0x2800},                    // two pawns and a knight
      {START, WHITE, "d1", 1 | 0x0100},
      {START, WHITE, "a1", 0},
      {START, WHITE, "e4", 0},
      {START, BLACK, "a6", 2 | 0x4000 | 0x2800},
      {START, BLACK, "e3", 0},
      // A ray runs over the empty squares and stops at the first occupied one, which it includes.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", WHITE, "a8", 1 | 0x0400},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", WHITE, "e1", 1 | 0x0400},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", WHITE, "f1", 1 | 0x0100},
      {"4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", WHITE, "a8", 0},
      {"4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", WHITE, "a7", 1 | 0x0400},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", BLACK, "d7", 1 | 0x0100},
      // Six attackers: two pawns, two knights, a bishop and a queen; the count carries past three.
      {"4k1B1/8/8/3p4/2P1P3/2N1N3/8/3QK3 w - - 0 1", WHITE, "d5", 6 | 0x4000 | 0x2800 | 0x1800 | 0x0200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.square);
    LoadFen(c.fen);
    BuildAttackMap(c.side);
    EXPECT_EQ(AttackEntry(c.side, SquareOf(c.square)), c.entry);
  }
}

TEST_F(EvaluateTest, GreaterEntriesComparesTheMapsSquareBySquare) {
  const char* const fens[] = {START, KIWIPETE_FEN, "4k1B1/8/8/3p4/2P1P3/2N1N3/8/3QK3 w - - 0 1",
                              "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 7",
                              // d4: two knights against one, the flags alike; the count decides.
                              "4k3/8/8/1n6/8/1N3N2/8/4K3 w - - 0 1"};
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    LoadFen(fen);
    BuildAttackMap(WHITE);
    BuildAttackMap(BLACK);
    for (int side : {WHITE, BLACK}) {
      const SquareSet greater = GreaterEntries(side, side ^ 1, ~SquareSet(0));
      for (int square = 0; square < 64; square++)
        EXPECT_EQ((greater >> square) & 1, AttackEntry(side, square) > AttackEntry(side ^ 1, square) ? 1u : 0u)
            << "square " << square;
    }
  }
}

TEST_F(EvaluateTest, KingZoneCountsTheSquaresNextToTheKing) {
  // Around e1 the rook on a2 sweeps d2 and e2 and stops at the pawn on f2; d1 and f1 are free.
  LoadFen("4k3/8/8/8/8/8/r4P2/4K3 w - - 0 1");
  EXPECT_EQ(KingZoneCount(WHITE, 0), 2);
  EXPECT_EQ(KingZoneCount(WHITE, 1), 2);
  EXPECT_EQ(KingZoneCount(WHITE, 2), 3);
  // A mode no caller asks for is a fault of the engine's own logic, checked outside release builds.
#ifdef QEL_CHECKS
  EXPECT_DEATH(KingZoneCount(WHITE, 3), "check failed");
  EXPECT_DEATH(KingZoneCount(WHITE, -1), "check failed");
#endif
}

TEST_F(EvaluateTest, FullEvaluationIsDecidedByMaterialRootScoreAndIteration) {
  struct Case {
    const char* fen;
    int side, quickScore, rootScore, rootFirst, iterationDepth;
    int reasons;
  };
  const Case cases[] = {
      {START, WHITE, 0, 0, 0, 3, NEAR_ROOT_SCORE},
      {START, WHITE, 349, 0, 0, 3, NEAR_ROOT_SCORE},
      {START, WHITE, 350, 0, 0, 3, 0},
      {START, WHITE, -349, 0, 0, 3, NEAR_ROOT_SCORE},
      {START, WHITE, -350, 0, 0, 3, 0},
      // The root score is the root side's: the other side compares with its negation.
      {START, BLACK, -400, 400, 0, 3, NEAR_ROOT_SCORE},
      {START, BLACK, 400, 400, 0, 3, 0},
      {START, WHITE, 400, 400, 0, 3, NEAR_ROOT_SCORE},
      {START, WHITE, 5000, 0, 1, 3, FIRST_ROOT_MOVE},
      {START, WHITE, 5000, 0, 0, 2, EARLY_ITERATION},
      // White has a rook and pawns only.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R3K3 w - - 0 1", WHITE, 5000, 0, 0, 3, LITTLE_MATERIAL},
      {"r3k3/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", BLACK, 5000, 0, 0, 3, LITTLE_MATERIAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fen << " side " << c.side << " q " << c.quickScore << " root " << c.rootScore);
    LoadFen(c.fen);
    progress.rootScore = c.rootScore;
    progress.rootFirst = c.rootFirst;
    progress.iterationDepth = c.iterationDepth;
    EXPECT_EQ(FullEvaluationReasons(c.side, c.quickScore), c.reasons);
  }
}

TEST_F(EvaluateTest, FarFromTheRootScoreTheQuickScoreIsTheResult) {
  const char* const fens[] = {START, "r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", KIWIPETE_FEN};
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    Prepare(fen);
    LateInSearch();
    int inCheck;
    EXPECT_EQ(EvaluateAt(pos.rootSide, 1, inCheck), QuickScore(pos.rootSide));
    EXPECT_EQ(inCheck, 0);
  }
}

TEST_F(EvaluateTest, SideToMoveThatCanTakeTheKingIsIllegalOnEveryPath) {
  struct Case {
    const char* path;
    const char* fen;
    bool late, materialOnly, tablebases;
  };
  const Case cases[] = {
      {"full", "4k2R/8/8/8/8/8/8/4K3 w - - 0 1", false, false, false},
      {"quick", "3qk2R/8/8/8/8/8/8/3QK3 w - - 0 1", true, false, false},
      {"material only", "4k2R/8/8/8/8/8/8/4K3 w - - 0 1", false, true, false},
      {"tablebase", "4k2R/8/8/8/8/8/8/4K3 w - - 0 1", false, false, true},
      {"full, black to move", "4k3/8/8/8/8/8/8/r3K3 b - - 0 1", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Prepare(c.fen);
    if (c.late) LateInSearch();
    options.materialOnly = c.materialOnly;
    if (c.tablebases) {
      std::strcpy(options.nalimovPath, TABLES);
      options.tablebasePieces = InitTablebases(0);
      ASSERT_EQ(options.tablebasePieces, 3);
    }
    if (c.late) {
      ASSERT_EQ(FullEvaluationReasons(pos.rootSide, QuickScore(pos.rootSide)), 0);
    }
    int inCheck;
    EXPECT_EQ(EvaluateAt(pos.rootSide, 1, inCheck), ILLEGAL_SCORE);
    EXPECT_EQ(inCheck, UNSET);
    options.materialOnly = false;
    options.tablebasePieces = 0;
  }
}

TEST_F(EvaluateTest, MaterialOnlyCountsPlainMaterial) {
  options.materialOnly = true;
  EXPECT_EQ(Score(START), 0);
  EXPECT_EQ(Score("r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 300);
  EXPECT_EQ(Score("r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), -300);
  EXPECT_EQ(Score("4k3/8/8/8/8/8/PPP5/R3K3 w - - 0 1"), 800);
}

// Plays the move from the prepared position and evaluates the reply position at ply 2.
int AfterMove(const char* move, int& inCheck) {
  const int side = pos.rootSide;
  const Move code = FindMove(move);
  EXPECT_NE(code, NO_MOVE) << move;
  searchBoard.epSquare[1] = MakeMove(code, side);
  searchBoard.checkerAt[2] = -1;
  return EvaluateAt(side ^ 1, 2, inCheck);
}

TEST_F(EvaluateTest, CheckingPieceIsNotedOnEveryPath) {
  struct Case {
    const char* path;
    const char* fen;
    const char* move;
    bool late, materialOnly, tablebases;
    int inCheck, checker;
  };
  // Slots: king 0, then queens, rooks, ...: the rook on a1 is slot 2 beside a queen, else slot 1.
  const Case cases[] = {
      {"full", "4k3/6qr/8/8/8/8/8/R2QK3 w - - 0 1", "a1a8", false, false, false, 1, 2},
      {"full, no check", "4k3/6qr/8/8/8/8/8/R2QK3 w - - 0 1", "a1a7", false, false, false, 0, 0},
      {"quick", "4k3/6qr/8/8/8/8/8/R2QK3 w - - 0 1", "a1a8", true, false, false, 1, 2},
      {"quick, no check", "4k3/6qr/8/8/8/8/8/R2QK3 w - - 0 1", "a1a6", true, false, false, 0, 0},
      {"material only", "4k3/6qr/8/8/8/8/8/R2QK3 w - - 0 1", "a1a8", false, true, false, 1, 2},
      {"tablebase", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", false, false, true, 1, 1},
      // Castling checks with the rook (slot 3, from h1), not from the code's pretend destination.
      {"castling", "5k2/7q/8/8/8/8/8/R2QK2R w K - 0 1", "e1g1", false, false, false, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Prepare(c.fen);
    if (c.late) LateInSearch();
    options.materialOnly = c.materialOnly;
    if (c.tablebases) {
      std::strcpy(options.nalimovPath, TABLES);
      options.tablebasePieces = InitTablebases(0);
    }
    int inCheck;
    const int score = AfterMove(c.move, inCheck);
    if (c.late) {
      EXPECT_EQ(score, QuickScore(BLACK));
    }
    EXPECT_EQ(evaluation.tablebaseHit, c.tablebases ? 1 : 0);
    EXPECT_EQ(inCheck, c.inCheck);
    EXPECT_EQ(searchBoard.checkerAt[2], c.checker);
    options.materialOnly = false;
    options.tablebasePieces = 0;
  }
}

// The caches live in shared memory of this test process.
class EvaluationCacheTest : public EvaluateTest {
 protected:
  void SetUp() override {
    savedContext = context;
    std::snprintf(context.instanceName, sizeof context.instanceName, "%d", int(getpid()));
    context.isMaster = true;
    ASSERT_TRUE(CreateTables(0));
    EvaluateTest::SetUp();
  }
  void TearDown() override {
    ReleaseSharedTables();
    context = savedContext;
    EvaluateTest::TearDown();
  }
  bool Cached(int side) { return EvalCacheSlot(side).lock == pos.hashKey.lock; }
  ProcessContext savedContext;
};

TEST_F(EvaluationCacheTest, OnlyFullEvaluationsAreStoredAndAHitIsServedAsStored) {
  int inCheck;
  Prepare("4k3/8/8/8/8/8/8/R2QK3 w - - 0 1");
  AfterMove("a1a8", inCheck);
  ASSERT_TRUE(Cached(BLACK));
  EXPECT_EQ(EvalCacheSlot(BLACK).inCheck, 1);

  // A hit answers without evaluating, even when it is stale.
  EvalCacheSlot(BLACK).score = 1234;
  searchBoard.checkerAt[2] = -1;
  EXPECT_EQ(EvaluateAt(BLACK, 2, inCheck), 1234);
  EXPECT_EQ(inCheck, 1);
  EXPECT_EQ(searchBoard.checkerAt[2], 2);

  ClearEvalCaches();
  Prepare(START);
  LateInSearch();
  EXPECT_EQ(EvaluateAt(WHITE, 1, inCheck), QuickScore(WHITE));
  EXPECT_FALSE(Cached(WHITE)) << "quick score";

  options.materialOnly = true;
  EvaluateAt(WHITE, 1, inCheck);
  EXPECT_FALSE(Cached(WHITE)) << "material only";
  options.materialOnly = false;

  EarlyInSearch();
  Prepare("4k2R/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(EvaluateAt(WHITE, 1, inCheck), ILLEGAL_SCORE);
  EXPECT_FALSE(Cached(WHITE)) << "illegal";
}

TEST_F(EvaluationCacheTest, TablebaseValueComesFirstAndIsNotCached) {
  std::strcpy(options.nalimovPath, TABLES);
  options.tablebasePieces = InitTablebases(0);
  ASSERT_EQ(options.tablebasePieces, 3);
  int inCheck;

  Prepare("k7/8/1K6/8/8/8/8/2Q5 w - - 0 1");  // Qc8 mates
  LateInSearch();
  EXPECT_EQ(EvaluateAt(WHITE, 1, inCheck), 29998);
  EXPECT_EQ(evaluation.tablebaseHit, 1);
  EXPECT_EQ(inCheck, 0);
  EXPECT_FALSE(Cached(WHITE));

  // Deeper in the tree only right after a capture or promotion, and only within the nominal depth.
  struct Case {
    const char* what;
    int ply, iterationDepth;
    bool useNalimov, capture;
    int hit;
  };
  const Case cases[] = {
      {"ply 2", 2, 10, true, false, 1},
      {"ply 3 after a quiet move", 3, 10, true, false, 0},
      {"ply 3 after a capture", 3, 5, true, true, 1},
      {"after a capture at the nominal depth", 5, 5, true, true, 0},
      {"tablebases switched off", 1, 10, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(c.capture ? "k7/8/1K6/8/8/8/8/1nQ5 w - - 0 1" : "k7/8/1K6/8/8/8/1Q6/8 w - - 0 1");
    const Move move = FindMove(c.capture ? "c1b1" : "b2c1");
    MakeMove(move, WHITE);
    LateInSearch();
    progress.iterationDepth = c.iterationDepth;
    options.useNalimov = c.useNalimov;
    ClearEvalCaches();
    const int score = EvaluateAt(BLACK, c.ply, inCheck);
    EXPECT_EQ(evaluation.tablebaseHit, c.hit);
    if (c.hit) {
      EXPECT_LE(score, -29000) << "black is mated soon";
      EXPECT_FALSE(Cached(BLACK));
    }
  }
}

TEST_F(EvaluateTest, OppositeBishopsHalveASmallLeadAndTakeSixtyFromALargerOne) {
  const char* const OPPOSITE = "8/5k2/4b1p1/p7/P7/2B3P1/5K2/8 w - - 0 1";
  const char* const SAME = "8/5k2/3b2p1/p7/P7/2B3P1/5K2/8 w - - 0 1";
  struct Case {
    const char* fen;
    int stage, raw, quick;
  };
  const Case cases[] = {
      {OPPOSITE, 10, 100, 40}, {OPPOSITE, 10, 50, 25},  {OPPOSITE, 10, -100, -40}, {OPPOSITE, 10, -50, -25},
      {OPPOSITE, 10, 60, 30},  {OPPOSITE, 10, 61, 1},   {OPPOSITE, 10, -61, -1},   {OPPOSITE, 10, 0, 0},
      {SAME, 10, 100, 100},    {OPPOSITE, 9, 100, 100},  // the stage as last computed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fen << " raw " << c.raw << " stage " << c.stage);
    Prepare(c.fen);
    // Equal material: the raw quick score is the piece-square difference.
    pos.pieceSquareSum[WHITE] = c.raw;
    pos.pieceSquareSum[BLACK] = 0;
    pos.stage = c.stage;
    EXPECT_EQ(QuickScore(WHITE), c.quick);
  }
}

TEST_F(EvaluateTest, EndgameRulesForTheSideWithoutPawns) {
  enum Outcome { DRAWN, TWO_KNIGHTS, TWO_KNIGHTS_DEFENDER_TO_MOVE, HALVED, UNCHANGED };
  struct Case {
    const char* what;
    const char* fen;
    Outcome outcome;
  };
  const Case cases[] = {
      {"lone knight against a pawn", "8/p7/8/8/3k4/8/8/4K1N1 w - - 0 1", DRAWN},
      {"lone knight against a pawn, pawn side to move", "8/p7/8/8/3k4/8/8/4K1N1 b - - 0 1", DRAWN},
      {"lone bishop against a pawn", "8/p7/8/8/3k4/8/8/4KB2 w - - 0 1", DRAWN},
      {"two knights against a bare king", "8/8/8/4k3/8/8/8/3NNK2 w - - 0 1", TWO_KNIGHTS},
      {"two knights against a bare king, king to move", "8/8/8/4k3/8/8/8/3NNK2 b - - 0 1",
       TWO_KNIGHTS_DEFENDER_TO_MOVE},
      {"rook against knight", "8/8/3k4/8/3n4/8/8/R3K3 w - - 0 1", HALVED},
      {"rook against knight, knight to move", "8/8/3k4/8/3n4/8/8/R3K3 b - - 0 1", HALVED},
      {"rook against bishop", "8/8/3k4/8/8/3b4/8/R3K3 w - - 0 1", HALVED},
      {"rook and pawns against bishop and pawns", "8/5pk1/6p1/8/8/6P1/5PK1/1R2b3 w - - 0 1", UNCHANGED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int score = Score(c.fen);
    const int before = evaluation.fullEvaluation.balance;
    // The table value of the defending king's square, as prepared at the root.
    const int defendingKing = searchBoard.pst[BLACK][0][pos.pieceSquare[BLACK][0]];
    switch (c.outcome) {
      case DRAWN:
        EXPECT_NE(before, 0) << "the minor side was ahead";
        EXPECT_EQ(score, 0);
        break;
      case TWO_KNIGHTS: EXPECT_EQ(score, 30 - defendingKing); break;
      case TWO_KNIGHTS_DEFENDER_TO_MOVE: EXPECT_EQ(score, defendingKing - 30); break;
      case HALVED:
        EXPECT_NE(before / 2, before);
        EXPECT_EQ(score, before / 2);
        break;
      case UNCHANGED: EXPECT_EQ(score, before); break;
    }
  }
}

TEST_F(EvaluateTest, PawnCountDifference) {
  Score("4k3/pp6/8/8/8/8/PPPP4/4K3 w - - 0 1");
  EXPECT_EQ(TermsOf(WHITE).pawnCountDifference, -30);
  EXPECT_EQ(TermsOf(BLACK).pawnCountDifference, 0);
  Score("4k3/pp6/8/8/8/8/PPPP4/4K3 b - - 0 1");
  EXPECT_EQ(TermsOf(BLACK).pawnCountDifference, 30);
  EXPECT_EQ(TermsOf(WHITE).pawnCountDifference, 0);
  Score("4k3/p7/8/8/8/8/PPPPPPP1/4K3 b - - 0 1");
  EXPECT_EQ(TermsOf(BLACK).pawnCountDifference, 160);
}

TEST_F(EvaluateTest, ImpossiblePawnCountDifferenceIsReportedByTheMasterOnly) {
  // Only a set-up position gives a side ten pawns.
  const char* const TEN_PAWNS = "4k3/8/8/PPPPPPPP/PP6/8/8/4K3 w - - 0 1";
  testing::internal::CaptureStdout();
  Score(TEN_PAWNS);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pawn broken\n");
  EXPECT_EQ(TermsOf(WHITE).pawnCountDifference, 0);

  const ProcessContext saved = context;
  context.isMaster = false;
  testing::internal::CaptureStdout();
  Score(TEN_PAWNS);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  context = saved;
}

TEST_F(EvaluateTest, TwoPassersTooFarApartForTheKingCostTheDefender) {
  struct Case {
    const char* what;
    const char* fen;
    int white, black;
  };
  const Case cases[] = {
      {"a- and h-pawn, each in the square of the king", "8/8/8/3k4/P6P/8/8/K7 w - - 0 1", 0, -150},
      {"the same for black", "k7/8/8/p6p/3K4/8/8/8 b - - 0 1", -150, 0},
      {"two files apart", "8/8/8/4k3/P1P5/8/8/K7 w - - 0 1", 0, 0},
      {"not a pawn ending", "8/8/8/3k4/P6P/8/8/K6N w - - 0 1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Score(c.fen);
    EXPECT_EQ(TermsOf(WHITE).pawnRace, c.white);
    EXPECT_EQ(TermsOf(BLACK).pawnRace, c.black);
  }
}

TEST_F(EvaluateTest, SquareRuleGivesTheKingATempoWhenItsSideMoves) {
  // The black king on f5 is five squares from a4: too far with white to move, in time with black.
  Score("8/8/8/5k2/P7/8/8/K7 w - - 0 1");
  EXPECT_EQ(evaluation.fullEvaluation.catchablePassers[WHITE][0], 0);
  Score("8/8/8/5k2/P7/8/8/K7 b - - 0 1");
  EXPECT_EQ(evaluation.fullEvaluation.catchablePassers[WHITE][0], SquareOf("a4"));
}

TEST_F(EvaluateTest, PawnsOnAWingTheEnemyHasLeft) {
  struct Case {
    const char* what;
    const char* fen;
    int steps;  // of 2 x stage for white
  };
  const Case cases[] = {
      {"three files against none", "4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", 3},
      {"one enemy pawn behind", "4k3/p7/8/8/8/8/PPP5/4K3 w - - 0 1", 2},
      {"two enemy pawns behind", "4k3/p7/p7/8/8/8/PPP5/4K3 w - - 0 1", 0},
      {"the king side", "4k3/8/8/8/8/8/5PPP/4K3 w - - 0 1", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Score(c.fen);
    EXPECT_EQ(TermsOf(WHITE).pawnWings, c.steps * 2 * pos.stage);
    EXPECT_EQ(TermsOf(BLACK).pawnWings, 0);
  }
}

TEST_F(EvaluateTest, FixedPawnsOnTheShadeOfASingleBishop) {
  // The pawn on d4, a dark square, is fixed by the pawn on d5.
  Score("8/4k3/8/3p4/3P4/8/8/4KB2 w - - 0 1");
  ASSERT_GT(pos.stage, 0);
  EXPECT_EQ(TermsOf(WHITE).bishopPawnColours, pos.stage) << "light-square bishop";
  Score("8/4k3/8/3p4/3P4/8/8/2B1K3 w - - 0 1");
  EXPECT_EQ(TermsOf(WHITE).bishopPawnColours, -pos.stage) << "dark-square bishop";
}

TEST_F(EvaluateTest, FianchettoBishopBehindAClosedCentre) {
  // White's mobility alone: the pawn on e5 or d5 closes the long diagonal behind the own pawn.
  Score("4k3/8/8/4p3/4P3/8/6B1/4K3 w - - 0 1");
  const int closedKingSide = TermsOf(WHITE).mobility;
  Score("4k3/8/8/p7/4P3/8/6B1/4K3 w - - 0 1");
  EXPECT_EQ(closedKingSide - TermsOf(WHITE).mobility, -7);
  Score("4k3/8/8/3p4/3P4/8/1B6/4K3 w - - 0 1");
  const int closedQueenSide = TermsOf(WHITE).mobility;
  Score("4k3/8/8/7p/3P4/8/1B6/4K3 w - - 0 1");
  EXPECT_EQ(closedQueenSide - TermsOf(WHITE).mobility, -4);
}

char SwapCase(char c) {
  return std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
}

// The same position with the colours exchanged: ranks in reverse order, pieces and castling rights
// of the other colour, the other side to move. The fixtures have no en passant square.
std::string Mirrored(const std::string& fen) {
  const size_t placementEnd = fen.find(' ');
  std::string placement;
  for (size_t rankEnd = placementEnd; rankEnd != std::string::npos;) {
    const size_t rankStart = fen.rfind('/', rankEnd - 1);
    const size_t first = rankStart == std::string::npos ? 0 : rankStart + 1;
    if (!placement.empty()) placement += '/';
    for (size_t i = first; i < rankEnd; i++) placement += SwapCase(fen[i]);
    rankEnd = rankStart;
  }
  const char side = fen[placementEnd + 1] == 'w' ? 'b' : 'w';
  std::string castling = fen.substr(placementEnd + 3, fen.find(' ', placementEnd + 3) - placementEnd - 3);
  for (char& c : castling) c = SwapCase(c);
  return placement + ' ' + side + ' ' + castling + " - 0 1";
}

TEST_F(EvaluateTest, TermsDoNotDependOnColour) {
  const char* const fens[] = {
      KIWIPETE_FEN,
      "r1bq1rk1/pppnppbp/3p1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQK2R w KQ - 3 7",
      "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PB3PPP/R2Q1RK1 w - - 0 11",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "8/pp3k2/2p5/3p1pp1/3P4/2P1PK2/PP4P1/8 w - - 0 30",
      "2r3k1/1P3ppp/8/8/8/8/5PPP/2R3K1 b - - 0 30",
      "7k/B1p5/1p6/8/8/8/8/7K w - - 0 1",
      "q6k/8/8/3pNp2/3P1P2/8/8/1Q5K w - - 0 1",
      "k7/5p1B/6p1/8/8/8/8/K7 w - - 0 1",
      "4k3/8/8/3pp3/3PP3/8/1B4B1/4K3 w - - 0 1",
  };
  for (const char* fen : fens) {
    const std::string mirrored = Mirrored(fen);
    SCOPED_TRACE(std::string(fen) + " / " + mirrored);
    Score(fen);
    const FullEvaluationRecord original = evaluation.fullEvaluation;
    Score(mirrored.c_str());
    for (int side = WHITE; side <= BLACK; side++) {
      const SideTerms& a = original.terms[side];
      const SideTerms& b = evaluation.fullEvaluation.terms[side ^ 1];
      EXPECT_EQ(a.main, b.main);
      EXPECT_EQ(a.mobility, b.mobility);
      EXPECT_EQ(a.connectedRooks, b.connectedRooks);
      EXPECT_EQ(a.pawnRace, b.pawnRace);
      EXPECT_EQ(a.pawnWings, b.pawnWings);
      EXPECT_EQ(a.bishopPawnColours, b.bishopPawnColours);
      EXPECT_EQ(a.pawnCountDifference, b.pawnCountDifference);
      EXPECT_EQ(original.threatCount[side], evaluation.fullEvaluation.threatCount[side ^ 1]);
      EXPECT_EQ(original.sideScore[side], evaluation.fullEvaluation.sideScore[side ^ 1]);
    }
  }
}

// White's piece terms in two positions that differ only in what the term looks at.
int MainDifference(const char* with, const char* without, int side) {
  Score(with);
  const int main = TermsOf(side).main;
  Score(without);
  return main - TermsOf(side).main;
}

TEST_F(EvaluateTest, KnightOutpostDefendedByTwoPawns) {
  // The pawn on d7 attacks e6, in front of the knight: no outpost there.
  const int difference =
      MainDifference("q6k/8/8/3pNp2/3P1P2/8/8/1Q5K w - - 0 1", "q6k/3p4/8/3pNp2/3P1P2/8/8/1Q5K w - - 0 1", WHITE);
  ASSERT_LT(pos.stage, 10);
  EXPECT_EQ(difference, 4 * (10 - pos.stage));
}

TEST_F(EvaluateTest, BishopShutInByADefendedPawn) {
  struct Case {
    const char* what;
    const char* with;
    const char* without;
    int side;
  };
  const Case cases[] = {
      {"a7, pawn on b6 defended", "7k/B1p5/1p6/8/8/8/8/7K w - - 0 1", "7k/B7/1p6/4p3/8/8/8/7K w - - 0 1", WHITE},
      {"a7, b6 empty and guarded, pawn on b7", "7k/Bpp5/8/8/8/8/8/7K w - - 0 1", "7k/Bp6/8/8/8/8/2p5/7K w - - 0 1",
       WHITE},
      {"h7, pawn on g6 defended", "k7/5p1B/6p1/8/8/8/8/K7 w - - 0 1", "k7/7B/6p1/3p4/8/8/8/K7 w - - 0 1", WHITE},
      {"black on a2, pawn on b3 defended", "7k/8/8/8/8/1P6/b1P5/7K b - - 0 1", "7k/8/8/8/4P3/1P6/b7/7K b - - 0 1",
       BLACK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MainDifference(c.with, c.without, c.side), -130);
  }
}

TEST_F(EvaluateTest, RookLosesTheOpenFileBonusToAnEnemyPawn) {
  // The king on e2 ends the rook's walk up the file, so only the file's pawns differ.
  EXPECT_EQ(MainDifference("7k/8/p7/8/8/8/4K3/4R3 w - - 0 1", "7k/8/4p3/8/8/8/4K3/4R3 w - - 0 1", WHITE), 4);
}

TEST_F(EvaluateTest, ConnectedRooksOnAFile) {
  struct Case {
    const char* what;
    const char* fen;
    int side;
    bool connected;
  };
  const Case cases[] = {
      {"e1 and e4", "q5k1/8/8/8/4R3/8/8/Q3RK2 w - - 0 1", WHITE, true},
      {"a knight between", "q5k1/8/8/8/4R3/8/4N3/Q3RK2 w - - 0 1", WHITE, false},
      {"different files", "q5k1/8/8/8/3R4/8/8/Q3RK2 w - - 0 1", WHITE, false},
      {"black, e8 and e5", "q3r1k1/8/8/4r3/8/8/8/Q5K1 b - - 0 1", BLACK, true},
      {"a single rook", "q5k1/8/8/8/8/8/8/Q3RK2 w - - 0 1", WHITE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Score(c.fen);
    ASSERT_LT(pos.stage, 10);
    EXPECT_EQ(TermsOf(c.side).connectedRooks, c.connected ? 10 - pos.stage : 0);
    EXPECT_EQ(TermsOf(c.side ^ 1).connectedRooks, 0);
  }
}

TEST_F(EvaluateTest, PinOfAKnightToItsKing) {
  // b5 pins c6 to e8; with the king on f8 the diagonal ends on an empty square.
  EXPECT_EQ(MainDifference("4k3/1p6/2n5/1B6/8/8/8/6K1 w - - 0 1", "5k2/1p6/2n5/1B6/8/8/8/6K1 w - - 0 1", WHITE),
            weights.pinBonus);
  Score("4k3/1p6/2n5/1B6/8/8/8/6K1 w - - 0 1");
  EXPECT_EQ(evaluation.fullEvaluation.threatCount[BLACK], 0)
      << "pinned but defended, and attacked by a piece of its class";
  // Undefended, the pinned knight is threatened twice: attacked and pinned.
  Score("4k3/8/2n5/1B6/8/8/8/6K1 w - - 0 1");
  EXPECT_EQ(evaluation.fullEvaluation.threatCount[BLACK], 2);
  Score("5k2/8/2n5/1B6/8/8/8/6K1 w - - 0 1");
  EXPECT_EQ(evaluation.fullEvaluation.threatCount[BLACK], 1);
}

TEST_F(EvaluateTest, AttackedPiecesAreThreatenedUnlessAdequatelyDefended) {
  struct Case {
    const char* what;
    const char* fen;
    int side;
    int threats;
  };
  const Case cases[] = {
      {"knight attacked by a pawn, defended by a pawn", "4k3/8/2p5/3N4/4P3/8/8/4K3 w - - 0 1", WHITE, 1},
      {"rook attacked only by the queen, defended by a pawn", "3qk3/8/8/8/3R4/4P3/8/4K3 w - - 0 1", WHITE, 0},
      {"rook attacked by a bishop, defended", "4k3/8/1b6/8/3R4/2P5/8/4K3 w - - 0 1", WHITE, 1},
      {"knight attacked by one bishop, defended", "4k3/8/1b6/8/3N4/2P5/8/4K3 w - - 0 1", WHITE, 0},
      {"knight attacked by a bishop and a rook, defended", "3rk3/8/1b6/8/3N4/2P5/8/4K3 w - - 0 1", WHITE, 1},
      {"queen attacked by a rook, defended", "3rk3/8/8/8/3Q4/4P3/8/4K3 w - - 0 1", WHITE, 1},
      {"trapped knight, attacked", "Nk6/p7/8/8/8/8/8/4K3 w - - 0 1", WHITE, 3},
      {"king in check", "4k3/8/8/8/8/8/8/4RK2 b - - 0 1", BLACK, 1},
      {"king not in check", "4k3/8/8/8/8/8/8/3R1K2 b - - 0 1", BLACK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Score(c.fen);
    EXPECT_EQ(evaluation.fullEvaluation.threatCount[c.side], c.threats);
  }
}

TEST_F(EvaluateTest, RookAttackedByTheQueenCostsNothingWhenAPawnDefendsIt) {
  // The queen on d8 attacks the rook on d4; on a8 it does not. Nothing else of white's differs.
  EXPECT_EQ(MainDifference("3qk3/8/8/8/3R4/4P3/8/4K3 w - - 0 1", "q3k3/8/8/8/3R4/4P3/8/4K3 w - - 0 1", WHITE), 0);
  EXPECT_EQ(MainDifference("3qk3/8/8/8/3R4/1N6/8/4K3 w - - 0 1", "q3k3/8/8/8/3R4/1N6/8/4K3 w - - 0 1", WHITE),
            weights.defendedTargetPenalty)
      << "defended by a knight";
}

TEST_F(EvaluateTest, KingInCheckCountsAsHanging) {
  EXPECT_EQ(MainDifference("4k3/8/8/8/8/8/8/4RK2 b - - 0 1", "4k3/8/8/8/8/8/8/3R1K2 b - - 0 1", BLACK),
            weights.hangingPiecePenalty);
  Prepare("4k3/8/8/8/8/8/8/4RK2 b - - 0 1");
  int inCheck;
  EvaluateAt(BLACK, 1, inCheck);
  EXPECT_EQ(inCheck, 1);
  EXPECT_EQ(TermsOf(BLACK).threats, weights.threatPenalty);
}

TEST_F(EvaluateTest, FreePasserOnTheSeventhAgainstPawnsOrAPiece) {
  // e7 cannot be stopped: 620 in a pawn ending, 400 x 7 / 8 when black also has a knight far away.
  EXPECT_EQ(MainDifference("8/p3P3/8/8/8/1K6/8/7k w - - 0 1", "8/p3P3/8/8/8/1K5n/8/7k w - - 0 1", WHITE), 620 - 350);
}

}  // namespace
