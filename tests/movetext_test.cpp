// Coordinate move text, both ways.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "test_support.h"

namespace {

// MoveToText gets a bare move code here, with no matching piece on the board. The table takes it
// through plain moves, captures, en passant, each promotion piece with and without capture, and
// castling for both sides.
TEST(MoveText, Writing) {
  struct Case {
    Move move;
    // Matters most for castling: the same CASTLE_KING_SIDE code must read "e1g1" for WHITE and
    // "e8g8" for BLACK, so the code alone does not fix the squares.
    int side;
    const char* text;
  };
  const Case cases[] = {
      {MakeMoveCode(DOUBLE_STEP, SquareOf("e2"), SquareOf("e4")), WHITE, "e2e4"},
      {MakeMoveCode(ORDINARY_MOVE, SquareOf("g1"), SquareOf("f3")), WHITE, "g1f3"},
      {MakeMoveCode(EN_PASSANT, SquareOf("d5"), SquareOf("e6")), WHITE, "d5e6"},
      {MakeMoveCode(CAPTURE, SquareOf("h8"), SquareOf("a1")), BLACK, "h8a1"},
      {MakeMoveCode(CAPTURE_PROMOTE_KNIGHT, SquareOf("g7"), SquareOf("h8")), WHITE, "g7h8n"},
      {MakeMoveCode(CAPTURE_PROMOTE_QUEEN, SquareOf("b2"), SquareOf("a1")), BLACK, "b2a1q"},
      {MakeMoveCode(CAPTURE_PROMOTE_BISHOP, SquareOf("b7"), SquareOf("c8")), WHITE, "b7c8b"},
      {MakeMoveCode(CAPTURE_PROMOTE_ROOK, SquareOf("b7"), SquareOf("c8")), WHITE, "b7c8r"},
      {MakeMoveCode(PROMOTE_QUEEN, SquareOf("a7"), SquareOf("a8")), WHITE, "a7a8q"},
      {MakeMoveCode(PROMOTE_KNIGHT, SquareOf("a7"), SquareOf("a8")), WHITE, "a7a8n"},
      {MakeMoveCode(PROMOTE_BISHOP, SquareOf("h2"), SquareOf("h1")), BLACK, "h2h1b"},
      {MakeMoveCode(PROMOTE_ROOK, SquareOf("h2"), SquareOf("h1")), BLACK, "h2h1r"},
      {CASTLE_KING_SIDE, WHITE, "e1g1"},
      {CASTLE_QUEEN_SIDE, WHITE, "e1c1"},
      {CASTLE_KING_SIDE, BLACK, "e8g8"},
      {CASTLE_QUEEN_SIDE, BLACK, "e8c8"},
  };
  LoadFen(START_FEN);  // the castling squares are the position's
  // EXPECT_STREQ compares characters, not pointers. The failing code is printed in hex.
  for (const Case& c : cases) EXPECT_STREQ(MoveToText(c.move, c.side), c.text) << std::hex << c.move;
  // A shorter text after a longer one must not keep the old promotion letter.
  MoveToText(MakeMoveCode(PROMOTE_QUEEN, SquareOf("a7"), SquareOf("a8")), WHITE);
  // After "a7a8q", a text that wrote four letters without ending the string there would read
  // "a1a2q".
  EXPECT_STREQ(MoveToText(MakeMoveCode(ORDINARY_MOVE, SquareOf("a1"), SquareOf("a2")), WHITE), "a1a2");
}

// Each text is matched against the moves of its position. A promotion needs its lower-case letter,
// castling is written as the king's two-square step and not as king takes rook, and trailing
// characters spoil the match.
TEST(MoveText, Reading) {
  struct Case {
    const char* fen;
    const char* text;
    Move move;  // NO_MOVE: not found
  };
  // The same squares can give different results: "d5e6" is found as EN_PASSANT when the FEN names
  // e6 as the en passant square, and is not found when that field is "-".
  const Case cases[] = {
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", NO_MOVE},
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", MakeMoveCode(PROMOTE_QUEEN, SquareOf("e7"), SquareOf("e8"))},
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", MakeMoveCode(PROMOTE_KNIGHT, SquareOf("e7"), SquareOf("e8"))},
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8Q", NO_MOVE},
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8k", NO_MOVE},
      {"3k1r2/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7f8r",
       MakeMoveCode(CAPTURE_PROMOTE_ROOK, SquareOf("e7"), SquareOf("f8"))},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", CASTLE_KING_SIDE},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", CASTLE_QUEEN_SIDE},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", NO_MOVE},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", NO_MOVE},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", CASTLE_KING_SIDE},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", CASTLE_QUEEN_SIDE},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e1g1", NO_MOVE},  // white's text, black to move
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", "d5e6", MakeMoveCode(EN_PASSANT, SquareOf("d5"), SquareOf("e6"))},
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1", "d5e6", NO_MOVE},
      {START_FEN, "e2e4", MakeMoveCode(DOUBLE_STEP, SquareOf("e2"), SquareOf("e4"))},
      {START_FEN, "e2e4 ", NO_MOVE},
      {START_FEN, "e2e5", NO_MOVE},
      {START_FEN, "e7e5", NO_MOVE},
      // Pseudo-legal: the pinned bishop's move is found.
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", MakeMoveCode(ORDINARY_MOVE, SquareOf("e2"), SquareOf("d3"))},
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    // A marker that no case expects, so a write to the output on failure shows up below.
    Move move = 0xDEADu;
    const int found = ParseMoveText(c.text, pos.rootSide, pos.rootEpSquare, move);
    // The comparison is with a bool turned into an int, so success must return exactly 1, not just
    // a non-zero value.
    EXPECT_EQ(found, c.move != NO_MOVE) << c.fen << " " << c.text;
    // When nothing is found, the caller's variable must still hold the marker; it is not set to
    // NO_MOVE.
    EXPECT_EQ(move, c.move != NO_MOVE ? c.move : 0xDEADu) << c.fen << " " << c.text;
  }
}

// Every generated move reads back from its own text, and no two share a text.
TEST(MoveText, EveryGeneratedMoveReadsBack) {
  // The last position lets two pawns capture en passant on e6, so "d5e6" and "f5e6" must stay
  // distinct. The others bring in castling and promotions.
  const char* fens[] = {KIWIPETE_FEN, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
                        "4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1"};
  MoveEntry list[MAX_LIST_ENTRIES];
  for (const char* fen : fens) {
    LoadFen(fen);
    GenerateMoves(list, pos.rootSide, 1, pos.rootEpSquare);
    std::set<std::string> texts;
    // The list ends at the entry whose score is SENTINEL_SCORE; the move field is not what stops
    // the walk.
    for (const MoveEntry* entry = list; entry->score != SENTINEL_SCORE; entry++) {
      // The copy into a std::string makes the set compare contents; with raw pointers it would
      // compare addresses.
      const std::string text = MoveToText(entry->move, pos.rootSide);
      // insert reports false in second when the text is already there, which means two moves were
      // written alike.
      EXPECT_TRUE(texts.insert(text).second) << fen << " " << text;
      EXPECT_EQ(FindMove(text.c_str()), entry->move) << fen << " " << text;
    }
  }
}

}  // namespace
