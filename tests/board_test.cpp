// Geometry tables and position setup from FEN.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "board/geometry.h"
#include "board/keys.h"
#include "test_support.h"

namespace {

// The squares a piece of `block` on `origin` visits, stepping past the squares in `blockers` with
// NextRay as generation does.
std::string Walk(int block, const char* origin, const std::string& blockers = "") {
  const int o = SquareOf(origin);
  std::string visited;
  // Bounded, so that a table without its end fails instead of hanging.
  for (int x = NextSquare[block][o][o], steps = 0; x != o && steps < 64; steps++) {
    if (!visited.empty()) visited += ' ';
    visited += SquareName(x);
    x = blockers.find(SquareName(x)) != std::string::npos ? NextRay[block][o][x] : NextSquare[block][o][x];
  }
  return visited;
}

// A chain of one table from the origin: pushes (NextSquare) or captures (NextRay) of a pawn.
std::string Chain(const WalkTable& table, int block, const char* origin) {
  const int o = SquareOf(origin);
  std::string visited;
  for (int x = table[block][o][o], steps = 0; x != o && steps < 64; x = table[block][o][x], steps++) {
    if (!visited.empty()) visited += ' ';
    visited += SquareName(x);
  }
  return visited;
}

TEST(RayTables, PieceWalks) {
  LoadFen(START_FEN);
  struct Case {
    int block;
    const char* origin;
    const char* blockers;
    const char* walk;
  };
  const Case cases[] = {
      {ROOK_BLOCK, "a1", "", "b1 c1 d1 e1 f1 g1 h1 a2 a3 a4 a5 a6 a7 a8"},
      {ROOK_BLOCK, "a1", "c1", "b1 c1 a2 a3 a4 a5 a6 a7 a8"},
      {ROOK_BLOCK, "h8", "h5", "g8 f8 e8 d8 c8 b8 a8 h7 h6 h5"},
      {KING_BLOCK, "e1", "", "f1 e2 d1 d2 f2"},
      {KING_BLOCK, "h8", "", "g8 h7 g7"},
      {KNIGHT_BLOCK, "a1", "", "c2 b3"},
      {KNIGHT_BLOCK, "d4", "", "b5 f3 f5 b3 c6 e2 e6 c2"},
      {KNIGHT_BLOCK, "h8", "g6", "f7 g6"},
      // A blocker on the last ray that has squares ends the walk.
      {BISHOP_BLOCK, "c1", "d2", "b2 a3 d2"},
      {BISHOP_BLOCK, "c1", "b2", "b2 d2 e3 f4 g5 h6"},
      {QUEEN_BLOCK, "a1", "b1 a2", "b1 a2 b2 c3 d4 e5 f6 g7 h8"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Walk(c.block, c.origin, c.blockers), c.walk) << c.origin << " block " << c.block;
}

TEST(RayTables, PawnPushesAndCaptures) {
  LoadFen(START_FEN);
  struct Case {
    int block;
    const char* origin;
    const char* pushes;
    const char* captures;
  };
  const Case cases[] = {
      {WHITE_PAWN_BLOCK, "e2", "e3 e4", "d3 f3"}, {WHITE_PAWN_BLOCK, "a2", "a3 a4", "b3"},
      {WHITE_PAWN_BLOCK, "h2", "h3 h4", "g3"},    {WHITE_PAWN_BLOCK, "e3", "e4", "d4 f4"},
      {WHITE_PAWN_BLOCK, "a7", "a8", "b8"},  // the start rank of black pawns: no second step off the board
      {WHITE_PAWN_BLOCK, "e7", "e8", "d8 f8"},    {BLACK_PAWN_BLOCK, "e7", "e6 e5", "f6 d6"},
      {BLACK_PAWN_BLOCK, "a7", "a6 a5", "b6"},    {BLACK_PAWN_BLOCK, "h7", "h6 h5", "g6"},
      {BLACK_PAWN_BLOCK, "e2", "e1", "f1 d1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Chain(NextSquare, c.block, c.origin), c.pushes) << c.origin << " block " << c.block;
    EXPECT_EQ(Chain(NextRay, c.block, c.origin), c.captures) << c.origin << " block " << c.block;
  }
}

// The square sets of a piece's targets hold exactly the squares its walk visits, for every block,
// origin and a spread of occupancies (empty, full, and scattered pieces).
TEST(RayTables, SquareSetsHoldTheWalkedSquares) {
  LoadFen(START_FEN);
  const SquareSet occupancies[] = {0,
                                   ~SquareSet(0),
                                   0x0000001818000000,
                                   0x55AA55AA55AA55AA,
                                   0x8142241818244281,
                                   0x00FF00000000FF00,
                                   0x123456789ABCDEF0};
  const int pieceOfBlock[MOVEMENT_BLOCKS] = {NO_PIECE, PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING, PAWN};
  for (int block = WHITE_PAWN_BLOCK; block <= BLACK_PAWN_BLOCK; block++)
    for (int origin = 0; origin < 64; origin++)
      for (const SquareSet occupied : occupancies) {
        SquareSet walked = 0;
        const bool isPawn = block == WHITE_PAWN_BLOCK || block == BLACK_PAWN_BLOCK;
        for (int x = isPawn ? NextRay[block][origin][origin] : NextSquare[block][origin][origin], steps = 0;
             x != origin && steps < 64; steps++) {
          walked |= SquareBit(x);
          x = isPawn || (occupied & SquareBit(x)) ? NextRay[block][origin][x] : NextSquare[block][origin][x];
        }
        const int side = block == BLACK_PAWN_BLOCK ? BLACK : WHITE;
        EXPECT_EQ(PieceTargets(side, pieceOfBlock[block], origin, occupied), walked)
            << "block " << block << " on " << SquareName(origin) << " occupied " << std::hex << occupied;
      }
}

// The looked-up slider targets equal the line-by-line ones for every set of pieces on a slider's
// lines, from every square: a multiplier that sent two sets with different targets to one slot
// would show here.
TEST(SliderTables, EverySetOfPiecesOnTheLines) {
  for (int origin = 0; origin < 64; origin++)
    for (const bool rook : {false, true}) {
      const SquareSet lines = rook ? RookLineTargets(origin, 0) : BishopLineTargets(origin, 0);
      SquareSet pieces = 0;
      int mismatches = 0;
      do {
        const SquareSet expected = rook ? RookLineTargets(origin, pieces) : BishopLineTargets(origin, pieces);
        mismatches += (rook ? RookTargets(origin, pieces) : BishopTargets(origin, pieces)) != expected;
        pieces = (pieces - lines) & lines;
      } while (pieces != 0);
      EXPECT_EQ(mismatches, 0) << (rook ? "rook on " : "bishop on ") << SquareName(origin);
    }
}

TEST(GeometryTables, DistancesAndShades) {
  LoadFen(START_FEN);
  struct Case {
    const char* a;
    const char* b;
    int king, manhattan;
  };
  const Case cases[] = {{"a1", "h8", 7, 14}, {"h1", "a1", 7, 7}, {"b2", "c4", 2, 3},
                        {"e4", "e4", 0, 0},  {"a8", "b1", 7, 8}, {"h8", "g7", 1, 2}};
  for (const Case& c : cases) {
    for (int flip = 0; flip < 2; flip++) {
      const int a = SquareOf(flip ? c.b : c.a);
      const int b = SquareOf(flip ? c.a : c.b);
      EXPECT_EQ(kingDistance[a][b], c.king) << c.a << c.b;
      EXPECT_EQ(manhattanDistance[a][b], c.manhattan) << c.a << c.b;
    }
  }
  EXPECT_EQ(squareShade[SquareOf("a1")], 1);
  EXPECT_EQ(squareShade[SquareOf("h1")], 0);
  EXPECT_EQ(squareShade[SquareOf("a8")], 0);
  EXPECT_EQ(squareShade[SquareOf("h8")], 1);
  EXPECT_EQ(squareShade[SquareOf("d4")], 1);
  EXPECT_EQ(squareShade[SquareOf("e4")], 0);
}

TEST(FenSetup, StartPosition) {
  LoadFen(START_FEN);
  EXPECT_EQ(pos.rootSide, WHITE);
  EXPECT_EQ(pos.rootEpSquare, 0);
  EXPECT_EQ(pos.gamePly, 0);
  EXPECT_EQ(pos.lastIrreversiblePly, 0);
  EXPECT_EQ(pos.hasCastled[WHITE], 0);
  EXPECT_EQ(pos.hasCastled[BLACK], 0);
  for (int square = 0; square < 64; square++) {
    const bool home = square == A1 || square == E1 || square == H1 || square == A8 || square == E8 || square == H8;
    EXPECT_EQ(pos.movedCount[square], home ? 0 : 1) << SquareName(square);
    EXPECT_EQ(pos.pieceAt[square], initialPieces[square]) << SquareName(square);
    EXPECT_EQ(pos.colourAt[square], initialColours[square]) << SquareName(square);
  }
  EXPECT_EQ(pos.materialKey[WHITE], 1768u);
  EXPECT_EQ(pos.materialKey[BLACK], 1768u);
  for (int file = 0; file < 8; file++) {
    EXPECT_EQ(pos.pawnsOnFile[WHITE][file], 1);
    EXPECT_EQ(pos.pawnsOnFile[BLACK][file], 1);
  }

  // King, queens, rooks, bishops, knights, pawns, each kind by ascending square.
  const char* whiteSlots[16] = {"e1", "d1", "a1", "h1", "c1", "f1", "b1", "g1",
                                "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2"};
  ASSERT_EQ(pos.slotCount[WHITE], 16);
  ASSERT_EQ(pos.slotCount[BLACK], 16);
  for (int slot = 0; slot < 16; slot++) {
    EXPECT_EQ(pos.pieceSquare[WHITE][slot], SquareOf(whiteSlots[slot])) << slot;
    EXPECT_EQ(pos.pieceSquare[BLACK][slot], SquareOf(whiteSlots[slot]) ^ 56) << slot;
    EXPECT_EQ(pos.slotAt[pos.pieceSquare[WHITE][slot]], slot);
    EXPECT_EQ(pos.slotAt[pos.pieceSquare[BLACK][slot]], slot);
  }

  HashKey key{0, 0};
  for (int square = 0; square < 64; square++)
    if (pos.pieceAt[square] != NO_PIECE) {
      key.index ^= PieceKey(pos.colourAt[square], pos.pieceAt[square], square).index;
      key.lock ^= PieceKey(pos.colourAt[square], pos.pieceAt[square], square).lock;
    }
  EXPECT_EQ(pos.hashKey.index, key.index);
  EXPECT_EQ(pos.hashKey.lock, key.lock);
}

TEST(FenSetup, FieldsAndCounters) {
  struct Case {
    const char* fen;
    int side, epSquare, gamePly, lastIrreversiblePly;
  };
  const Case cases[] = {
      {"8/8/8/8/8/8/8/K6k w - - 0 1", WHITE, 0, 2, 2},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 5 20", BLACK, 20, 41, 36},
      {"rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 2", WHITE, 44, 4, 4},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 60", WHITE, 0, 120, 120},
      // Outside input: a fullmove number past the history's room is clamped, keeping the
      // halfmove distance. A halfmove clock beyond the move number makes the game as long as the
      // clock (up to the same room), so that the fifty-move count is the FEN's.
      {"4k3/8/8/8/8/8/8/4K3 w - - 7 100000", WHITE, 0, MAX_SETUP_PLY, MAX_SETUP_PLY - 7},
      {"4k3/8/8/8/8/8/8/4K3 b - - 3 99999999999999999999999", BLACK, 0, MAX_SETUP_PLY, MAX_SETUP_PLY - 3},
      {"4k3/8/8/8/8/8/8/4K3 w - - 30 5", WHITE, 0, 30, 0},
      {"4k3/8/8/8/8/8/8/4K3 b - - 99 1", BLACK, 0, 99, 0},
      {"4k3/8/8/8/8/8/8/4K3 w - - 900 1", WHITE, 0, MAX_SETUP_PLY, 0},
      // An en passant field off the third and sixth ranks names no square; the counters still count.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d5 0 3", WHITE, 0, 6, 6},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - z6 0 3", WHITE, 0, 6, 6},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d9 0 3", WHITE, 0, 6, 6},
      // No side field: white, no counters.
      {"4k3/8/8/8/8/8/8/4K3", WHITE, 0, 0, 0},
      {"4k3/8/8/8/8/8/8/4K3 b", BLACK, 0, 0, 0},
  };
  for (const Case& c : cases) {
    LoadFen("8/8/8/8/8/8/8/K6k w - - 0 1");  // a previous position whose counters must not linger
    LoadFen(c.fen);
    EXPECT_EQ(pos.rootSide, c.side) << c.fen;
    EXPECT_EQ(pos.rootEpSquare, c.epSquare) << c.fen;
    EXPECT_EQ(pos.gamePly, c.gamePly) << c.fen;
    EXPECT_EQ(pos.lastIrreversiblePly, c.lastIrreversiblePly) << c.fen;
  }
}

// The en passant field counts only where the opponent's last move can have been a double step
// over it; otherwise an en passant capture would take what stands in front of the square.
TEST(FenSetup, EnPassantOnlyBehindADoubleStep) {
  struct Case {
    const char* fen;
    const char* square;  // "-" when the field is dropped
  };
  const Case cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 3", "d6"},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 3", "d3"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 3", "-"},  // the rank of the other side's double step
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d6 0 3", "-"},
      {"8/8/8/3Pk3/8/8/8/4K3 w - e6 0 1", "-"},      // a king in front of the square, not a pawn
      {"4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 3", "-"},    // a pawn of the side to move
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 3", "-"},  // the square itself taken
      {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 3", "-"},  // the pawn's start taken
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    EXPECT_EQ(pos.rootEpSquare, c.square[0] == '-' ? 0 : SquareOf(c.square)) << c.fen;
  }
  // Nor does the generator take anything but a pawn en passant, whatever square it is given.
  LoadFen("8/8/8/3Pk3/8/8/8/4K3 w - - 0 1");
  pos.rootEpSquare = SquareOf("e6");
  EXPECT_EQ(FindMove("d5e6"), NO_MOVE);
}

TEST(FenSetup, BareKingsHaveOneSlotAndNoCastling) {
  LoadFen("8/8/8/8/8/8/8/K6k w - - 0 1");
  EXPECT_EQ(pos.slotCount[WHITE], 1);
  EXPECT_EQ(pos.slotCount[BLACK], 1);
  EXPECT_EQ(pos.pieceSquare[WHITE][0], A1);
  EXPECT_EQ(pos.pieceSquare[BLACK][0], H1);
  EXPECT_EQ(pos.hasCastled[WHITE], 1);
  EXPECT_EQ(pos.hasCastled[BLACK], 1);
  EXPECT_EQ(pos.materialKey[WHITE], 0u);
  EXPECT_EQ(pos.materialKey[BLACK], 0u);
}

TEST(FenSetup, CastlingRightsNeedTheirPieces) {
  struct Case {
    const char* fen;
    int a1, e1, h1, a8, e8, h8;  // movedCount
    int whiteCastled, blackCastled;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, 0, 0, 0, 0, 0, 0, 0},
      {"4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1", 0, 0, 1, 1, 1, 1, 0, 1},  // no rook on h1
      {"r3k2r/8/8/8/8/8/8/R3K2R w k - 0 1", 1, 1, 1, 1, 0, 0, 1, 0},
      // A king off e1 castles with the outermost rooks, as in Chess960.
      {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", 0, 1, 0, 0, 0, 0, 0, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 1, 1, 1, 1, 1, 1, 1, 1},
      {"4k3/8/8/8/8/8/8/r3K2R w KQ - 0 1", 1, 0, 0, 1, 1, 1, 0, 1},  // a black rook on a1 is no right
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    EXPECT_EQ(pos.movedCount[A1], c.a1) << c.fen;
    EXPECT_EQ(pos.movedCount[E1], c.e1) << c.fen;
    EXPECT_EQ(pos.movedCount[H1], c.h1) << c.fen;
    EXPECT_EQ(pos.movedCount[A8], c.a8) << c.fen;
    EXPECT_EQ(pos.movedCount[E8], c.e8) << c.fen;
    EXPECT_EQ(pos.movedCount[H8], c.h8) << c.fen;
    EXPECT_EQ(pos.hasCastled[WHITE], c.whiteCastled) << c.fen;
    EXPECT_EQ(pos.hasCastled[BLACK], c.blackCastled) << c.fen;
  }
}

TEST(FenSetup, PlacementCountsSquaresNotSeparators) {
  LoadFen(KIWIPETE_FEN);
  Position slashes = pos;
  LoadFen("r3k2r|p1ppqpb1|bn2pnp1|3PN3|1p2P3|2N2Q1p|PPPBBPPP|R3K2R w KQkq - 0 1");
  EXPECT_EQ(std::memcmp(pos.pieceAt, slashes.pieceAt, sizeof pos.pieceAt), 0);
  EXPECT_EQ(std::memcmp(pos.colourAt, slashes.colourAt, sizeof pos.colourAt), 0);
  EXPECT_EQ(std::memcmp(pos.movedCount, slashes.movedCount, sizeof pos.movedCount), 0);
  EXPECT_EQ(pos.hashKey.lock, slashes.hashKey.lock);

  // The placement ends at the 64th square; what follows up to the side letter is passed over.
  LoadFen("4k3/8/8/8/8/8/8/4K3/QQQQ w - - 0 1");
  EXPECT_EQ(pos.materialKey[WHITE], 0u);
  EXPECT_EQ(pos.slotCount[WHITE], 1);
  EXPECT_EQ(pos.rootSide, WHITE);
  EXPECT_EQ(pos.gamePly, 2);
}

// Copies the text to the very end of a readable page followed by an unreadable one, so that a
// read past its terminating zero faults at once.
struct GuardedText {
  char* page = nullptr;
  long pageSize = 0;
  const char* Put(const std::string& text) {
    if (!page) {
      pageSize = sysconf(_SC_PAGESIZE);
      void* area = mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (area == MAP_FAILED) return nullptr;
      page = static_cast<char*>(area);
      mprotect(page + pageSize, pageSize, PROT_NONE);
    }
    char* start = page + pageSize - long(text.size()) - 1;
    std::memcpy(start, text.c_str(), text.size() + 1);
    return start;
  }
  ~GuardedText() {
    if (page) munmap(page, 2 * pageSize);
  }
};

TEST(FenSetup, TruncatedTextsStayInBounds) {
  const std::string fens[] = {KIWIPETE_FEN, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 5 20",
                              "8/8/8/8/8/8/8/K6k w - - 0 1"};
  GuardedText guarded;
  for (const std::string& fen : fens)
    for (size_t length = 0; length <= fen.size(); length++) {
      const std::string cut = fen.substr(0, length);
      const char* text = guarded.Put(cut);
      ASSERT_NE(text, nullptr);
      const char* reason = nullptr;
      FenFitsBoard(text, &reason);
      LoadFen(text);
      EXPECT_TRUE(pos.rootSide == WHITE || pos.rootSide == BLACK) << cut;
      EXPECT_TRUE(pos.rootEpSquare >= 0 && pos.rootEpSquare < 64) << cut;
      EXPECT_TRUE(pos.gamePly >= 0 && pos.gamePly <= MAX_SETUP_PLY) << cut;
      EXPECT_TRUE(pos.lastIrreversiblePly >= 0 && pos.lastIrreversiblePly <= pos.gamePly) << cut;
      for (int square = 0; square < 64; square++)
        EXPECT_EQ(pos.colourAt[square] == NO_COLOUR, pos.pieceAt[square] == NO_PIECE) << cut;
    }
}

TEST(FenSetup, BoardRefusesWhatItCannotHold) {
  struct Case {
    const char* fen;
    bool fits;
  };
  const Case cases[] = {
      {START_FEN, true},
      {"8/8/8/8/8/8/8/K6k w - - 0 1", true},
      {"8/8/8/8/8/8/8/7k w - - 0 1", false},
      {"8/8/8/8/8/8/8/K7 w - - 0 1", false},
      {"8/8/8/8/8/8/8/8 w - - 0 1", false},
      {"k7/8/8/8/8/8/8/K6K w - - 0 1", false},
      {"kk6/8/8/8/8/8/8/K7 w - - 0 1", false},
      {"k7/8/8/8/8/8/PPPPPPPP/NNNNNNNK w - - 0 1", true},    // 16 white pieces
      {"k7/8/8/8/8/7P/PPPPPPPP/NNNNNNNK w - - 0 1", false},  // 17
      {"knnnnnnn/pppppppp/p7/8/8/8/8/7K b - - 0 1", false},  // 17 black
      {"knnnnnnn/pppppppp/8/8/8/8/8/7K b - - 0 1", true},
      {"k6P/8/8/8/8/8/8/K7 w - - 0 1", false},     // a pawn on the last rank
      {"k7/8/8/8/8/8/8/K6p b - - 0 1", false},     // or the first
      {"4k3/8/8/8/8/8/8/4K3/KQ w - - 0 1", true},  // nothing is read past the 64th square
  };
  for (const Case& c : cases) {
    const char* reason = nullptr;
    EXPECT_EQ(FenFitsBoard(c.fen, &reason), c.fits) << c.fen;
    if (!c.fits) {
      EXPECT_NE(reason, nullptr) << c.fen;
    }
  }
}

}  // namespace
