// Chess960: castling rights in both FEN notations, castling from any files, its text both ways,
// and the move tree against a peer engine's counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/options.h"
#include "board/attack.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "board/perft.h"
#include "engine_process.h"
#include "frontend/position_command.h"
#include "test_support.h"

namespace {

// UCI_Chess960 on for one test, off again after it.
class Chess960Test : public testing::Test {
 protected:
  // The option is a process-wide setting that both move reading and move writing look at, so it
  // has to be on before the test body loads a position or names a castling move.
  void SetUp() override { options.chess960 = true; }
  // Runs even when an ASSERT has left the test body early, so a failed test does not leave the
  // option on for the next one.
  void TearDown() override { options.chess960 = false; }
};

// The rights of the loaded position as king and rook squares, king side first, white first:
// "e1h1 e1a1 e8h8".
std::string GrantedRights() {
  std::string text;
  for (int side = WHITE; side <= BLACK; side++)
    for (const CastlingPath& path : pos.castling.paths[side]) {
      if (!path.granted) continue;
      // The space goes in front of every entry but the first, so a position without rights gives
      // an empty string, which the tables below write as "".
      if (!text.empty()) text += ' ';
      text += SquareName(pos.castling.king[side]) + SquareName(path.rookFrom);
    }
  return text;
}

// The legal castling moves of the side to move, as text.
std::string LegalCastlingText() {
  Move legal[MAX_LEGAL_MOVES];
  const int count = ListLegalMoves(pos.rootSide, pos.rootEpSquare, legal);
  std::string text;
  for (int i = 0; i < count; i++)
    if (legal[i] == CASTLE_KING_SIDE || legal[i] == CASTLE_QUEEN_SIDE) {
      if (!text.empty()) text += ' ';
      // The text follows options.chess960: with it on, castling names the rook's square (f1g1),
      // otherwise the king's target. The expected strings of the caller also depend on the list
      // order, king side before queen side.
      text += MoveToText(legal[i], pos.rootSide);
    }
  return text;
}

// Does not use the fixture and never turns the option on: both notations have to be read from the
// FEN alone.
TEST(Chess960Fen, ReadsCastlingRightsInBothNotations) {
  struct Case {
    const char* fen;
    const char* rights;
  };
  // In "r3K3" the rook on a1 is black, so K, Q and A all fail to find a white rook and the
  // expected text is empty.
  const Case cases[] = {
      {START_FEN, "e1h1 e1a1 e8h8 e8a8"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", "e1h1 e1a1 e8h8 e8a8"},
      {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1", "b1c1 b1a1 b8c8 b8a8"},
      {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1", "b1c1 b1a1 b8c8 b8a8"},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", "g1h1 g1f1 g8h8 g8f8"},
      // KQ take the outermost rooks; an inner rook is named by its file.
      {"3k4/8/8/8/8/8/8/RR2K1RR w KQ - 0 1", "e1h1 e1a1"},
      {"3k4/8/8/8/8/8/8/RR2K1RR w BG - 0 1", "e1g1 e1b1"},
      // A letter without its own rook on that wing, or naming the king's file, grants nothing.
      {"1k6/8/8/8/8/8/8/r3K3 w KQA - 0 1", ""},
      {"1k6/8/8/8/8/8/8/R3K3 w E - 0 1", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", "e1h1 e8a8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", ""},
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    EXPECT_EQ(GrantedRights(), c.rights) << c.fen;
    for (int side = WHITE; side <= BLACK; side++)
      for (const CastlingPath& path : pos.castling.paths[side])
        if (path.granted) {
          // A granted right goes together with a zero move count on the king's square and on the
          // rook's square.
          EXPECT_EQ(pos.movedCount[pos.castling.king[side]], 0) << c.fen;
          EXPECT_EQ(pos.movedCount[path.rookFrom], 0) << c.fen;
        }
  }
}

TEST_F(Chess960Test, CastlingEdgeCases) {
  struct Case {
    const char* what;
    const char* fen;
    const char* legalCastling;
  };
  // In the shielded case the king on c1 already stands on its target and is not in check. The rook
  // would go from b1 to d1, and the enemy rook on a1 would then attack c1 through the empty b1.
  // The occupied squares before castling are therefore not enough to judge the move.
  const Case cases[] = {
      {"king and rook next to each other trade squares", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1"},
      {"the king already on its target square", "4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", "g1h1 g1b1"},
      {"the rook already on its target square", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1"},
      {"the queen-side rook already on its target square", "4k3/8/8/8/8/8/8/3RK3 w D - 0 1", "e1d1"},
      {"a king on b1 with rooks on both wings", "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", "b1h1 b1a1"},
      {"black castles on its own back rank", "rk5r/8/8/8/8/8/8/RK5R b KQkq - 0 1", "b8h8 b8a8"},
      {"a square the king passes is attacked", "k3r3/8/8/8/8/8/8/1K5R w H - 0 1", ""},
      {"the rook's own square may be attacked", "k6r/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1"},
      {"a piece between king and rook", "3k4/8/8/8/8/8/8/1K1N3R w H - 0 1", ""},
      {"a piece on the rook's target beyond the king", "3k4/8/8/8/8/8/8/RK1N4 w A - 0 1", ""},
      {"the king lands next to an enemy rook", "5k2/8/8/8/8/8/8/4K1Rr w G - 0 1", ""},
      // The rook leaving b1 opens the rank to the enemy rook on a1.
      {"the rook shielded the king's target square", "4k3/8/8/8/8/8/8/rRK5 w B - 0 1", ""},
      {"the king in check", "1k2r3/8/8/8/8/8/8/1R2K2R w HB - 0 1", ""},
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    EXPECT_EQ(LegalCastlingText(), c.legalCastling) << c.what << ": " << c.fen;
  }
}

// Make puts king and rook on their targets whatever squares they share, with the key a set-up of
// the result gives; unmake puts everything back.
TEST(Chess960Castling, MakeAndUnmakeWithSharedSquares) {
  struct Case {
    const char* fen;
    Move move;
    const char* after;  // the placement after the move
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", CASTLE_KING_SIDE, "4k3/8/8/8/8/8/8/5RK1 w - - 0 1"},
      {"4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", CASTLE_KING_SIDE, "4k3/8/8/8/8/8/8/1R3RK1 w - - 0 1"},
      {"4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", CASTLE_QUEEN_SIDE, "4k3/8/8/8/8/8/8/2KR3R w - - 0 1"},
      {"4k3/8/8/8/8/8/8/4KR2 w F - 0 1", CASTLE_KING_SIDE, "4k3/8/8/8/8/8/8/5RK1 w - - 0 1"},
      {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", CASTLE_QUEEN_SIDE, "4k3/8/8/8/8/8/8/2KR4 w - - 0 1"},
      {"2rk4/8/8/8/8/8/8/4K3 b c - 0 1", CASTLE_QUEEN_SIDE, "2kr4/8/8/8/8/8/8/4K3 w - - 0 1"},
  };
  for (const Case& c : cases) {
    // The result position is loaded first, because LoadFen overwrites the one global position and
    // its key and board must be copied out before the start position goes in. The result FENs say
    // white to move even where White has just castled, which works because the key does not depend
    // on the side to move.
    LoadFen(c.after);
    const HashKey keyAfter = pos.hashKey;
    // Copied and compared as raw bytes, so element type and length must stay the same as those of
    // pos.pieceAt.
    int pieceAfter[64];
    std::memcpy(pieceAfter, pos.pieceAt, sizeof pieceAfter);

    LoadFen(c.fen);
    static Position before;
    // A full copy from before the move. It is the reference for the unmake checks and also
    // supplies the rook's slot further down.
    before = pos;
    const int side = pos.rootSide;
    // Must be taken before MakeMove and handed back after UnmakeMove; the two calls together undo
    // a move.
    const Snapshot snapshot = TakeSnapshot();
    SCOPED_TRACE(c.fen);
    MakeMove(c.move, side);
    EXPECT_EQ(std::memcmp(pos.pieceAt, pieceAfter, sizeof pieceAfter), 0) << c.fen;
    EXPECT_EQ(pos.hashKey.lock, keyAfter.lock) << c.fen;
    EXPECT_EQ(pos.hashKey.index, keyAfter.index) << c.fen;
    const CastlingPath& path = pos.castling.paths[side][c.move == CASTLE_KING_SIDE ? KING_SIDE : QUEEN_SIDE];
    // Slot 0 of a side's piece list is its king.
    EXPECT_EQ(pos.pieceSquare[side][0], path.kingTo) << c.fen;
    // The rook's slot is looked up in the copy, since after the move its old square may hold
    // another piece: with king f1 and rook g1, the king ends on g1 and the rook on f1.
    EXPECT_EQ(pos.pieceSquare[side][before.slotAt[path.rookFrom]], path.rookTo) << c.fen;
    // Equality with a single bit also catches a bit left behind on the king's old square.
    EXPECT_EQ(pos.kindSquares[side][KING], SquareBit(path.kingTo)) << c.fen;
    UnmakeMove(c.move, side);
    RestoreSnapshot(snapshot);
    EXPECT_EQ(std::memcmp(pos.pieceAt, before.pieceAt, sizeof pos.pieceAt), 0) << c.fen;
    EXPECT_EQ(std::memcmp(pos.colourAt, before.colourAt, sizeof pos.colourAt), 0) << c.fen;
    EXPECT_EQ(std::memcmp(pos.movedCount, before.movedCount, sizeof pos.movedCount), 0) << c.fen;
    EXPECT_EQ(std::memcmp(pos.kindSquares, before.kindSquares, sizeof pos.kindSquares), 0) << c.fen;
    EXPECT_EQ(std::memcmp(pos.sideSquares, before.sideSquares, sizeof pos.sideSquares), 0) << c.fen;
    EXPECT_EQ(std::memcmp(pos.pieceSquare, before.pieceSquare, sizeof pos.pieceSquare), 0) << c.fen;
    EXPECT_EQ(pos.hasCastled[side], before.hasCastled[side]) << c.fen;
  }
}

// A captured rook takes its right along; taking the capture back returns it.
TEST(Chess960Castling, CapturedRookEndsTheRight) {
  LoadFen("4k3/8/8/3b4/8/8/8/1K5R b H - 0 1");
  const Move capture = FindMove("d5h1");
  // Stops here if the text finds no move, so that NO_MOVE is never played.
  ASSERT_NE(capture, NO_MOVE);
  const Snapshot snapshot = TakeSnapshot();
  MakeMove(capture, BLACK);
  MoveEntry list[MAX_LIST_ENTRIES];
  // The squares c1 to g1 are empty before and after the capture, so the missing rook is what takes
  // castling off White's list.
  GenerateMoves(list, WHITE, 1, 0);
  EXPECT_FALSE(ListContains(list, CASTLE_KING_SIDE));
  UnmakeMove(capture, BLACK);
  RestoreSnapshot(snapshot);
  // The side is an argument, so White's moves can be listed although it is Black's turn again. The
  // same buffer is filled anew.
  GenerateMoves(list, WHITE, 1, 0);
  EXPECT_TRUE(ListContains(list, CASTLE_KING_SIDE));
}

TEST(Chess960Text, CastlingIsTheKingTakingItsRookOnlyWithTheOption) {
  struct Case {
    bool chess960;
    const char* fen;
    const char* text;
    Move move;  // NO_MOVE: not found
  };
  const Case cases[] = {
      {true, START_FEN, "e1h1", NO_MOVE},  // its path is not clear
      {true, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", CASTLE_KING_SIDE},
      {true, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", CASTLE_QUEEN_SIDE},
      {true, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", NO_MOVE},
      {true, "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8h8", CASTLE_KING_SIDE},
      {true, "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1a1", CASTLE_QUEEN_SIDE},
      {true, "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1h1", CASTLE_KING_SIDE},
      {false, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", CASTLE_KING_SIDE},
      {false, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", NO_MOVE},
      {false, "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1g1", CASTLE_KING_SIDE},
  };
  for (const Case& c : cases) {
    // Set for each row before the text is read, because FindMove and the MoveToText check below
    // both depend on it.
    options.chess960 = c.chess960;
    LoadFen(c.fen);
    EXPECT_EQ(FindMove(c.text), c.move) << c.chess960 << " " << c.fen << " " << c.text;
    if (c.move != NO_MOVE) {
      EXPECT_STREQ(MoveToText(c.move, pos.rootSide), c.text);
    }
  }
  // A plain TEST has no TearDown, so the option is put back here. The loop uses EXPECT, which does
  // not return early, so this line is reached.
  options.chess960 = false;
}

// Counts of Stockfish's "go perft" with UCI_Chess960 on.
TEST(Chess960Perft, MatchesAPeerEngine) {
  // The first number is the count at depth 1, the next at depth 2, and so on; rows may differ in
  // length. For king e1 and rook f1 the 14 is 4 king moves, 9 rook moves and 1 castling.
  ExpectPerftCounts({
      {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1", {20, 400, 9006, 201143}},
      {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1", {20, 400, 9006, 201143}},
      {"nrbkrqnb/pppppppp/8/8/8/8/PPPPPPPP/NRBKRQNB w KQkq - 0 1", {19, 361, 7695, 163422}},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", {21, 528, 12189, 326672}},
      {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", {21, 807, 18002, 667366}},
      {"rqbbknr1/1ppp2pp/p5n1/4pp2/P7/1PP5/1Q1PPPPP/R1BBKNRN w GAga - 0 9", {24, 600, 15347, 408207}},
      {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", {24, 479, 11099, 242723}},
      {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", {24, 479, 10954, 237166}},
      {"2k5/8/8/8/8/8/8/RR2K3 w B - 0 1", {22, 63, 1693, 8342, 242055}},
      {"4k3/8/8/8/8/8/8/4KR2 w F - 0 1", {14, 47, 781, 4432, 82020}},
      {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", {5, 57, 821, 12489, 201102}},
      {"5k2/8/8/8/8/8/8/4K1Rr w G - 0 1", {7, 65, 935, 13371, 216106}},
      // The bishop can take the castling rook.
      {"4k3/8/8/8/8/8/7b/1K4R1 b G - 0 1", {12, 188, 2322, 38409, 483386}},
      {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", {25, 344, 8812, 136157}},
  });
}

// The perft tool writes castling as the king taking its rook with --chess960 only.
TEST(Chess960Perft, ToolWritesCastlingByItsFlag) {
  // The single quotes make the shell pass the FEN, which contains spaces, as one argument.
  const std::string fen = "'rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1'";
  for (const auto& [flag, castling] : {std::pair<std::string, std::string>{"--chess960 ", "b1h1: 1"},
                                       std::pair<std::string, std::string>{"", "b1g1: 1"}}) {
    std::FILE* tool = popen((std::string(QEL_PERFT_BINARY) + " " + flag + "1 " + fen + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(tool, nullptr);
    std::string output;
    char buffer[256];
    // The buffer is not null-terminated, so the number of bytes read goes along with it. Reading
    // to the end before pclose lets the tool finish its writing.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, tool)) > 0;) output.append(buffer, got);
    EXPECT_EQ(pclose(tool), 0);
    // The newline in the search text keeps "b1h1: 1" from matching a longer count such as "b1h1:
    // 12".
    EXPECT_NE(output.find(castling + "\n"), std::string::npos) << flag << output;
    // The flag changes the spelling, not the tree: 19 rook moves, 3 king moves (a2 is attacked by
    // the rook on a8) and 2 castlings make 24 either way.
    EXPECT_NE(output.find("Nodes searched: 24\n"), std::string::npos) << flag << output;
  }
}

// The real engine reads and answers castling as the king taking its rook once the option is on.
TEST_F(Chess960Test, EngineReadsAndWritesCastlingByTheOption) {
  // The engine is a separate process, so the option set by the fixture does not reach it; it needs
  // its own setoption.
  EngineProcess engine = StartEngineWithoutBook();
  const std::string position = "position fen rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1 moves b1h1 b8a8";
  EXPECT_EQ(Exchange(engine, {position}),
            std::vector<std::string>{"info string position refused, not a legal move: b1h1"});
  EXPECT_TRUE(Exchange(engine, {"setoption name UCI_Chess960 value true", position}).empty());
  SendToEngine(engine, "go depth 4");
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove ", 10000);
  // Guards the call to back() below, which is undefined on an empty vector.
  ASSERT_FALSE(lines.empty());
  const std::string& answer = lines.back();
  ASSERT_EQ(answer.compare(0, 9, "bestmove "), 0) << answer;

  // The referee: the same position, and the answer must name a legal move of it.
  InitTables();
  HandlePosition(position.c_str());
  // White castled to g1 and Black to c8, which proves that both moves were played here. pieceAt
  // holds the kind without the colour, so both squares compare with KING.
  ASSERT_EQ(pos.pieceAt[SquareOf("g1")], KING);
  ASSERT_EQ(pos.pieceAt[SquareOf("c8")], KING);
  // Takes the word after the nine characters of "bestmove ". In "bestmove f1e1 ponder c8b8" the
  // next space is at 13, so 13 - 9 = 4 characters are cut. Without a further space npos - 9 is
  // still huge, and substr stops at the end of the line.
  const std::string word = answer.substr(9, answer.find(' ', 9) - 9);
  const Move move = FindMove(word.c_str());
  ASSERT_NE(move, NO_MOVE) << answer;
  EXPECT_TRUE(IsLegalMove(move, pos.rootSide)) << answer;
  SendToEngine(engine, "quit");
  EXPECT_EQ(WaitForExit(engine), 0);
}

}  // namespace
