// Move generation with its ordering scores, the attack test and the legal-move count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/attack.h"
#include "board/movestack.h"
#include "search/classic/ordering.h"
#include "test_support.h"

namespace {

// Checks the move generator, the attack test and the legal-move count against fixed positions.
// LoadFen sets up the global position, GenerateMoves fills the shared list from it, and the tests
// walk that list up to the entry whose score is SENTINEL_SCORE. Each GenerateMoves call overwrites
// the list, so whatever a test needs from it must be read or copied to text before the next call.
// Generated moves may leave the king in check; CountLegalMoves is the one expected to leave those
// out. The history counters and the principal-variation slot in searchBoard are global as well, so
// tests that depend on them set them first.
MoveEntry list[MAX_LIST_ENTRIES];

TEST(MoveGeneration, InitialPositionOrder) {
  LoadFen(START_FEN);
  // The returned count includes the closing sentinel entry: 20 moves give 21, and an empty list
  // gives 1. The third argument asks for quiet moves too. The last is the en passant square, where
  // 0 means none; that is unambiguous because 0 is a1, never an en passant square.
  EXPECT_EQ(GenerateMoves(list, WHITE, 1, 0), 21);
  EXPECT_EQ(ListText(list, WHITE),
            "h2h3 h2h4 g2g3 g2g4 f2f3 f2f4 e2e3 e2e4 d2d3 d2d4 c2c3 c2c4 b2b3 b2b4 a2a3 a2a4 "
            "g1f3 g1h3 b1a3 b1c3");
  // A move is from * 64 + to, with its type from bit 16 up. Squares count from a1 = 0 along the
  // ranks, so e2 is 12 and e4 is 28, giving 796 plus type 3 for the double step.
  EXPECT_EQ(list[7].move, 0x30000u + 12 * 64 + 28);  // e2e4 is a double step
  EXPECT_EQ(list[6].move, 12u * 64 + 20);            // e2e3 an ordinary move
  EXPECT_EQ(GenerateMoves(list, BLACK, 1, 0), 21);
  EXPECT_EQ(ListText(list, BLACK),
            "h7h6 h7h5 g7g6 g7g5 f7f6 f7f5 e7e6 e7e5 d7d6 d7d5 c7c6 c7c5 b7b6 b7b5 a7a6 a7a5 "
            "g8h6 g8f6 b8c6 b8a6");
  EXPECT_EQ(GenerateMoves(list, WHITE, 0, 0), 1);
}

TEST(MoveGeneration, PawnPromotions) {
  struct Case {
    const char* fen;
    // Passed on as GenerateMoves' third argument: 0 leaves out the quiet moves, 1 includes them.
    int allMoves;
    const char* moves;
  };
  const Case cases[] = {
      // Promotions come even without the quiet moves, queen, knight, rook, bishop.
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", 0, "a7a8q a7a8n a7a8r a7a8b"},
      {"n3k3/P7/8/8/8/8/8/4K3 w - - 0 1", 0, ""},
      {"nr2k3/P7/8/8/8/8/8/4K3 w - - 0 1", 0, "a7b8q a7b8n a7b8r a7b8b"},
      {"4k3/8/8/8/8/8/7p/4K1N1 b - - 0 1", 0, "h2h1q h2h1n h2h1r h2h1b h2g1q h2g1n h2g1r h2g1b"},
      // A pawn blocked on its start rank has no double step; one step blocked, none.
      {"4k3/8/8/8/4n3/8/4P3/K7 w - - 0 1", 1, "e2e3"},
      {"4k3/8/8/8/8/4n3/4P3/K7 w - - 0 1", 1, ""},
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    // Only the pawns' moves: king moves are not the point here.
    GenerateMoves(list, pos.rootSide, c.allMoves, pos.rootEpSquare);
    std::string pawnMoves;
    for (const MoveEntry* entry = list; entry->score != SENTINEL_SCORE; entry++) {
      // Generation leaves the board as it was, so the from square still holds the piece that would
      // move.
      if (pos.pieceAt[MoveFrom(entry->move)] != PAWN) continue;
      if (!pawnMoves.empty()) pawnMoves += ' ';
      pawnMoves += MoveToText(entry->move, pos.rootSide);
    }
    // Comparing the joined text fixes the order of the moves as well as their set.
    EXPECT_EQ(pawnMoves, c.moves) << c.fen;
  }
}

TEST(MoveGeneration, OrderingScores) {
  struct Case {
    const char* fen;
    const char* move;
    int type;
    // An ordinary capture scores 30000000 plus the victim's value minus a small rank for the
    // capturer (pawn 1, knight 2, rook 4, queen 5, king 6), so the cheapest capturer of a piece
    // comes first: a rook taking a knight gives 360 - 4 = 356, the king 360 - 6 = 354. En passant
    // follows the same rule with 90 - 1 = 89. The capturing promotions expected here equal 300
    // plus the new piece's value, such as 300 + 579 = 879 for a rook, so the rook outranks the
    // knight there, while among plain promotions the knight's 9 beats the rook's 8.
    int32_t score;
  };
  const Case cases[] = {
      {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", CAPTURE, 30000000 + 1200 - 1},
      {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", CAPTURE, 30000000 + 90 - 5},
      {"4k3/8/8/8/8/2r5/8/1N2K3 w - - 0 1", "b1c3", CAPTURE, 30000000 + 579 - 2},
      {"4k3/8/8/8/8/8/3n4/3RK3 w - - 0 1", "e1d2", CAPTURE, 30000000 + 360 - 6},
      {"4k3/8/8/8/8/8/3n4/3RK3 w - - 0 1", "d1d2", CAPTURE, 30000000 + 360 - 4},
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", "d5e6", EN_PASSANT, 30000089},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4e3", EN_PASSANT, 30000089},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", PROMOTE_QUEEN, 30000010},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", PROMOTE_KNIGHT, 30000009},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8r", PROMOTE_ROOK, 30000008},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8b", PROMOTE_BISHOP, 30000007},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", CAPTURE_PROMOTE_QUEEN, 30001500},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8n", CAPTURE_PROMOTE_KNIGHT, 30000660},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8r", CAPTURE_PROMOTE_ROOK, 30000879},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8b", CAPTURE_PROMOTE_BISHOP, 30000672},
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    GenerateMoves(list, pos.rootSide, 1, pos.rootEpSquare);
    const MoveEntry* found = nullptr;
    for (const MoveEntry* entry = list; entry->score != SENTINEL_SCORE; entry++)
      if (std::strcmp(MoveToText(entry->move, pos.rootSide), c.move) == 0) found = entry;
    // A fatal assertion, because the checks below dereference found. A missing move therefore ends
    // the whole test, and the later cases do not run.
    ASSERT_NE(found, nullptr) << c.fen << " " << c.move;
    EXPECT_EQ(MoveTypeOf(found->move), c.type) << c.move;
    EXPECT_EQ(found->score, c.score) << c.move;
  }
}

TEST(MoveGeneration, QuietMovesScoreTheirHistoryCounter) {
  LoadFen("4k3/8/8/8/8/8/4P3/4K2R w K - 0 1");
  // Counters left over from earlier work would change the scores, and the 0 expected for e1d1
  // below relies on a cleared table.
  ClearHistory();
  searchBoard.history[12 * 64 + 28] = 5000;  // e2e4
  searchBoard.history[12 * 64 + 20] = 7;     // e2e3
  // The table is indexed by the low 12 bits, from * 64 + to, without the type. The mask drops the
  // castling type, just as the e2e4 index above omits its 0x30000.
  searchBoard.history[CASTLE_KING_SIDE & 4095] = 321;
  GenerateMoves(list, WHITE, 1, 0);
  int seen = 0;
  for (const MoveEntry* entry = list; entry->score != SENTINEL_SCORE; entry++) {
    // Stays -1 for moves this test does not look at, which are then skipped; 0 cannot serve as the
    // marker because it is a score expected for e1d1.
    int32_t expected = -1;
    if (entry->move == 0x30000u + 12 * 64 + 28) expected = 5000;
    if (entry->move == 12u * 64 + 20) expected = 7;
    if (entry->move == CASTLE_KING_SIDE) expected = 321;
    if (entry->move == 4u * 64 + 3) expected = 0;  // e1d1
    if (expected < 0) continue;
    seen++;
    EXPECT_EQ(entry->score, expected) << MoveToText(entry->move, WHITE);
  }
  // Without this count the test would pass even if none of the four moves had been generated.
  EXPECT_EQ(seen, 4);
  ClearHistory();
}

TEST(MoveGeneration, QuiescenceGivesExactlyTheLoudMoves) {
  const char* fens[] = {KIWIPETE_FEN, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"};
  for (const char* fen : fens) {
    LoadFen(fen);
    // Collected from the full list before the second GenerateMoves call overwrites it.
    std::string loud;
    GenerateMoves(list, pos.rootSide, 1, pos.rootEpSquare);
    for (const MoveEntry* entry = list; entry->score != SENTINEL_SCORE; entry++)
      if (entry->move >= FIRST_LOUD_MOVE)
        loud += std::string(loud.empty() ? "" : " ") + MoveToText(entry->move, pos.rootSide);
    GenerateMoves(list, pos.rootSide, 0, pos.rootEpSquare);
    // Equal text means that leaving out the quiet moves changes neither the set nor the relative
    // order of the loud ones.
    EXPECT_EQ(ListText(list, pos.rootSide), loud) << fen;
    for (const MoveEntry* entry = list; entry->score != SENTINEL_SCORE; entry++)
      EXPECT_GT(entry->score, LOUD_BASE_SCORE) << MoveToText(entry->move, pos.rootSide);
  }
}

TEST(MoveGeneration, CastlingConditions) {
  struct Case {
    const char* fen;
    // Whether the side to move may castle on each wing. The king's own square, the one it crosses
    // and the one it lands on must not be attacked; the rook's square and b1 may be. All squares
    // between king and rook must be empty, so a knight on b1 still rules out the queen side.
    bool kingSide, queenSide;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", true, true},
      {"4k3/8/8/8/8/8/6b1/R3K2R w KQ - 0 1", false, true},  // f1 attacked
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
      {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},    // b1 attacked does not matter
      {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},    // d1 attacked
      {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // c1 attacked
      {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},   // g1 attacked
      {"4k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},     // h1 attacked does not matter
      {"4k3/8/8/4q3/8/8/8/R3K2R w KQ - 0 1", false, false},  // in check
      {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", true, false},
      {"4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", false, true},
      {"4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1", false, true},  // the right needs its rook
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", true, false},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1", false, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
      {"r3k2r/8/8/B7/8/8/8/4K3 b kq - 0 1", true, false},    // d8 attacked
      {"r3k2r/8/4N3/8/8/8/8/4K3 b kq - 0 1", false, false},  // f8 and d8 attacked
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    GenerateMoves(list, pos.rootSide, 1, 0);
    // The same two constants are looked up for White and for Black: a castling move does not carry
    // its colour.
    EXPECT_EQ(ListContains(list, CASTLE_KING_SIDE) == 1, c.kingSide) << c.fen;
    EXPECT_EQ(ListContains(list, CASTLE_QUEEN_SIDE) == 1, c.queenSide) << c.fen;
  }
}

TEST(MoveGeneration, EnPassantNeedsAPawnBesideTheSquare) {
  struct Case {
    const char* fen;
    // The expected captures in generation order, from the h-file side towards the a-file, hence
    // f5e6 before d5e6. The a- and h-file cases have a neighbour on one side only, where stepping
    // one square further would land on another rank.
    const char* epMoves;
  };
  const Case cases[] = {
      {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", "f5e6 d5e6"}, {"4k3/8/8/P3p3/8/8/8/4K3 w - e6 0 1", ""},
      {"4k3/8/8/3npN2/8/8/8/4K3 w - e6 0 1", ""},  // a black knight and a white knight beside it
      {"4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", "b5a6"},        {"4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", "g5h6"},
      {"4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", "b4a3"},        {"4k3/8/8/8/6pP/8/8/4K3 b - h3 0 1", "g4h3"},
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    GenerateMoves(list, pos.rootSide, 1, pos.rootEpSquare);
    std::string epMoves;
    for (const MoveEntry* entry = list; entry->score != SENTINEL_SCORE; entry++)
      if (MoveTypeOf(entry->move) == EN_PASSANT)
        epMoves += std::string(epMoves.empty() ? "" : " ") + MoveToText(entry->move, pos.rootSide);
    EXPECT_EQ(epMoves, c.epMoves) << c.fen;
  }
}

TEST(AttackTest, Cases) {
  struct Case {
    const char* fen;
    const char* square;
    // The attacking colour, independent of the side to move: every position here has White to
    // move, yet some cases ask about Black.
    int by;
    // Compared as an exact 1 or 0, so IsAttacked may not return some other non-zero value. The
    // wrap cases pick squares that plain index arithmetic would reach: a pawn on h3 (23) plus 9 is
    // a5 (32), and a knight on a1 (0) plus 15 is h2.
    int attacked;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/3P4/8/4K3 w - - 0 1", "e4", WHITE, 1},
      {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "e4", WHITE, 0},  // not straight ahead
      {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "e2", WHITE, 1},  // next to the king
      {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "d2", WHITE, 1},
      {"4k3/8/8/8/8/1P6/8/4K3 w - - 0 1", "a4", WHITE, 1},
      {"4k3/8/8/8/8/7P/8/4K3 w - - 0 1", "a5", WHITE, 0},  // no wrap from the h-file
      {"4k3/8/8/8/8/P7/8/4K3 w - - 0 1", "h3", WHITE, 0},
      {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", "d4", BLACK, 1},
      {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", "f4", BLACK, 1},
      {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", "e4", BLACK, 0},
      {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", "d6", BLACK, 0},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a8", WHITE, 1},
      {"4k3/8/8/8/n7/8/8/R3K3 w - - 0 1", "a4", WHITE, 1},
      {"4k3/8/8/8/N7/8/8/R3K3 w - - 0 1", "a5", WHITE, 0},  // an own piece blocks too
      {"4k3/8/8/8/8/8/8/Rn2K3 w - - 0 1", "c1", WHITE, 0},
      {"4k3/8/8/8/8/8/8/4K2B w - - 0 1", "a8", WHITE, 1},
      {"4k3/8/8/8/8/8/6P1/4K2B w - - 0 1", "a8", WHITE, 0},
      {"4k3/8/8/8/8/8/8/4K2Q w - - 0 1", "a8", WHITE, 1},
      {"4k3/8/8/8/8/8/8/4K2Q w - - 0 1", "h8", WHITE, 1},
      {"4k3/8/8/8/8/8/8/4K2Q w - - 0 1", "g3", WHITE, 0},
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", "b3", WHITE, 1},
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", "h2", WHITE, 0},  // no wrap for knights
      {"4k3/8/8/8/8/8/8/4K2N w - - 0 1", "b3", WHITE, 0},
      {"4k3/8/8/8/8/8/8/4K2N w - - 0 1", "a4", WHITE, 0},
      {"4k3/8/8/8/8/8/8/4K2N w - - 0 1", "g3", WHITE, 1},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e7", WHITE, 0},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "d7", BLACK, 1},
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    EXPECT_EQ(IsAttacked(SquareOf(c.square), c.by), c.attacked) << c.fen << " " << c.square;
  }
  // The first rank is never attacked by a white pawn.
  LoadFen("4k3/8/8/8/8/4K3/PPPPPPPP/8 w - - 0 1");
  // The king on e3 reaches no lower than the second rank, so a 1 here could only come from the
  // pawns. Looking for a pawn one rank below, at square - 7 or square - 9, would leave the board:
  // for a1 those are -7 and -9.
  for (int square = A1; square <= H1; square++) EXPECT_EQ(IsAttacked(square, WHITE), 0) << SquareName(square);
}

TEST(LegalMoveCount, Cases) {
  struct Case {
    const char* fen;
    // Counts moves only, without a sentinel: the start position gives 20 here but 21 from
    // GenerateMoves. Mate and stalemate both give 0, so telling them apart takes a separate check
    // test.
    int count;
    const char* onlyMove;
  };
  const Case cases[] = {
      {START_FEN, 20, nullptr},
      {KIWIPETE_FEN, 48, nullptr},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 14, nullptr},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 6, nullptr},
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 0, nullptr},  // mate
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0, nullptr},                                 // stalemate
      {"rnbqkbnr/ppppp1pp/8/5p1Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2", 1, "g7g6"},
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    // Cleared so that a move found there afterwards must come from this call and not from an
    // earlier case.
    searchBoard.pvMove[0] = NO_MOVE;
    EXPECT_EQ(CountLegalMoves(pos.rootSide, pos.rootEpSquare), c.count) << c.fen;
    // When exactly one move is legal, CountLegalMoves also leaves it in pvMove[0]; the other cases
    // have a null onlyMove and do not look at that slot.
    if (c.onlyMove) {
      EXPECT_STREQ(MoveToText(searchBoard.pvMove[0], pos.rootSide), c.onlyMove) << c.fen;
    }
  }
  // Moves into check are still generated in a mate.
  LoadFen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
  // The sentinel alone counts as 1, so more than 1 means at least one real move, although the same
  // position has 0 legal moves above.
  EXPECT_GT(GenerateMoves(list, WHITE, 1, 0), 1);
}

}  // namespace
