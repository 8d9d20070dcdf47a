// Make and unmake: the incremental state against a rebuild, and what unmake gives back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "board/attack.h"
#include "board/legality.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "test_support.h"

namespace {

// The derived fields that RebuildDerivedState computes from the two square arrays.
struct DerivedFields {
  uint32_t materialKey[2];
  int pawnsOnFile[2][8];
  HashKey hashKey;
};

// RebuildDerivedState works on the global pos, so the incremental values are copied out, the
// rebuild runs, its results are read, and the copies go back. The slot lists are kept too, so that
// the numbering left by the played moves survives whatever the rebuild does to it.
DerivedFields RebuiltFields() {
  // Rebuild on the board, then put the incremental state back.
  int pieceSquare[2][SLOTS_PER_SIDE];
  int slotCount[2];
  int slotAt[64];
  DerivedFields kept;
  std::memcpy(pieceSquare, pos.pieceSquare, sizeof pieceSquare);
  std::memcpy(slotCount, pos.slotCount, sizeof slotCount);
  std::memcpy(slotAt, pos.slotAt, sizeof slotAt);
  std::memcpy(kept.materialKey, pos.materialKey, sizeof kept.materialKey);
  std::memcpy(kept.pawnsOnFile, pos.pawnsOnFile, sizeof kept.pawnsOnFile);
  kept.hashKey = pos.hashKey;

  RebuildDerivedState();
  DerivedFields rebuilt;
  std::memcpy(rebuilt.materialKey, pos.materialKey, sizeof rebuilt.materialKey);
  std::memcpy(rebuilt.pawnsOnFile, pos.pawnsOnFile, sizeof rebuilt.pawnsOnFile);
  rebuilt.hashKey = pos.hashKey;

  // The results are already in `rebuilt`. Restoring earlier would make the caller compare the
  // incremental state with itself, and the check would pass whatever a move had done.
  std::memcpy(pos.pieceSquare, pieceSquare, sizeof pieceSquare);
  std::memcpy(pos.slotCount, slotCount, sizeof slotCount);
  std::memcpy(pos.slotAt, slotAt, sizeof slotAt);
  std::memcpy(pos.materialKey, kept.materialKey, sizeof kept.materialKey);
  std::memcpy(pos.pawnsOnFile, kept.pawnsOnFile, sizeof kept.pawnsOnFile);
  pos.hashKey = kept.hashKey;
  return rebuilt;
}

// The table is indexed by slot, not by kind of piece, so a piece's value depends on the slot it
// holds. A captured piece keeps its slot below slotCount with CAPTURED_SQUARE in it; that adds
// nothing and must not be used as a table index.
int PieceSquareSumFromSlots(int side) {
  int sum = 0;
  for (int slot = 0; slot < pos.slotCount[side]; slot++)
    if (pos.pieceSquare[side][slot] != CAPTURED_SQUARE) sum += searchBoard.pst[side][slot][pos.pieceSquare[side][slot]];
  return sum;
}

// The incremental fields agree with the board, and the piece lists with the slot board.
testing::AssertionResult IncrementalStateAgrees() {
  const DerivedFields rebuilt = RebuiltFields();
  if (pos.hashKey.index != rebuilt.hashKey.index || pos.hashKey.lock != rebuilt.hashKey.lock)
    return testing::AssertionFailure() << "hashKey";
  for (int side = 0; side < 2; side++) {
    if (pos.materialKey[side] != rebuilt.materialKey[side])
      return testing::AssertionFailure() << "materialKey[" << side << "] " << pos.materialKey[side] << " rebuilt "
                                         << rebuilt.materialKey[side];
    for (int file = 0; file < 8; file++)
      if (pos.pawnsOnFile[side][file] != rebuilt.pawnsOnFile[side][file])
        return testing::AssertionFailure() << "pawnsOnFile[" << side << "][" << file << "]";
    if (pos.pieceSquareSum[side] != PieceSquareSumFromSlots(side))
      return testing::AssertionFailure() << "pieceSquareSum[" << side << "]";
    if (pos.pieceAt[pos.pieceSquare[side][0]] != KING || pos.colourAt[pos.pieceSquare[side][0]] != side)
      return testing::AssertionFailure() << "slot 0 of side " << side << " holds no king";
    int pieces = 0;
    for (int slot = 0; slot < pos.slotCount[side]; slot++) {
      const int square = pos.pieceSquare[side][slot];
      if (square == CAPTURED_SQUARE) continue;
      pieces++;
      // The range test comes first, so a bad square never indexes the boards. Since slotAt must
      // point back at the slot, two slots cannot share a square.
      if (square < 0 || square > 63 || pos.colourAt[square] != side || pos.slotAt[square] != slot)
        return testing::AssertionFailure() << "slot " << slot << " of side " << side;
    }
    int onBoard = 0;
    // Every live slot has by now been matched with a square of its own in this colour, so equal
    // counts prove that each piece on the board has a slot. 16 coloured squares with 15 live slots
    // would mean one piece missing from the list.
    for (int square = 0; square < 64; square++) onBoard += pos.colourAt[square] == side;
    if (pieces != onBoard) return testing::AssertionFailure() << "side " << side << " has pieces outside its slots";
  }
  for (int square = 0; square < 64; square++)
    if ((pos.colourAt[square] == NO_COLOUR) != (pos.pieceAt[square] == NO_PIECE))
      return testing::AssertionFailure() << "colourAt and pieceAt disagree on " << SquareName(square);
  for (int side = 0; side < 2; side++) {
    SquareSet sideSquares = 0;
    for (int piece = PAWN; piece <= KING; piece++) {
      SquareSet kindSquares = 0;
      for (int square = 0; square < 64; square++)
        if (pos.colourAt[square] == side && pos.pieceAt[square] == piece) kindSquares |= SquareBit(square);
      if (pos.kindSquares[side][piece] != kindSquares)
        return testing::AssertionFailure() << "kindSquares[" << side << "][" << piece << "]";
      sideSquares |= kindSquares;
    }
    if (pos.sideSquares[side] != sideSquares) return testing::AssertionFailure() << "sideSquares[" << side << "]";
  }
  return testing::AssertionSuccess();
}

// Returns from the calling function at the first difference, so the caller must return an
// AssertionResult and have a Position named `before`. The bytes of the whole field are compared,
// arrays included.
#define SAME_FIELD(field)                                            \
  if (std::memcmp(&pos.field, &before.field, sizeof pos.field) != 0) \
  return testing::AssertionFailure() << #field " differs"

// Every meaningful field equals `before`: slotAt of empty squares, slots above slotCount and the
// history records above gamePly aside.
testing::AssertionResult SameAs(const Position& before) {
  SAME_FIELD(sideSquares);
  SAME_FIELD(kindSquares);
  SAME_FIELD(pieceAt);
  SAME_FIELD(colourAt);
  SAME_FIELD(slotCount);
  SAME_FIELD(movedCount);
  SAME_FIELD(materialKey);
  SAME_FIELD(pawnsOnFile);
  SAME_FIELD(hashKey);
  SAME_FIELD(pieceSquareSum);
  SAME_FIELD(hasCastled);
  SAME_FIELD(rootSide);
  SAME_FIELD(rootEpSquare);
  SAME_FIELD(gamePly);
  SAME_FIELD(lastIrreversiblePly);
  for (int side = 0; side < 2; side++)
    for (int slot = 0; slot < pos.slotCount[side]; slot++)
      if (pos.pieceSquare[side][slot] != before.pieceSquare[side][slot])
        return testing::AssertionFailure() << "pieceSquare[" << side << "][" << slot << "] differs";
  // colourAt was found equal above, so the occupied squares are the same in both positions.
  for (int square = 0; square < 64; square++)
    if (pos.colourAt[square] != NO_COLOUR && pos.slotAt[square] != before.slotAt[square])
      return testing::AssertionFailure() << "slotAt[" << SquareName(square) << "] differs";
  // Records 0 to gamePly are compared, hence the + 1: with gamePly 3, four records. A move taken
  // back may leave its record above them.
  if (std::memcmp(pos.gameHistory, before.gameHistory, sizeof(HistoryRecord) * (pos.gamePly + 1)) != 0)
    return testing::AssertionFailure() << "gameHistory up to gamePly differs";
  return testing::AssertionSuccess();
}

#undef SAME_FIELD

// One step of a linear congruential generator, wrapping modulo 2^64. The low bits of such a
// generator repeat with short periods, so the top 31 are returned and the result is below 2^31.
// Fixed seeds give the same games in every run.
uint32_t NextTestRandom(uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return uint32_t(state >> 33);
}

// Piece-square values of every slot are made different, so that a piece valued in the wrong
// slot or on the wrong square shows up in pieceSquareSum.
class MakeMoveTest : public testing::Test {
 protected:
  // searchBoard is global, so its table is saved first and TearDown puts it back for the tests
  // that follow. The remainder by 201 is 0 to 200, which gives values from -100 to 100.
  void SetUp() override {
    std::memcpy(savedPst, searchBoard.pst, sizeof searchBoard.pst);
    uint64_t state = 99;
    for (auto& side : searchBoard.pst)
      for (auto& slot : side)
        for (int& value : slot) value = int(NextTestRandom(state) % 201) - 100;
  }
  void TearDown() override { std::memcpy(searchBoard.pst, savedPst, sizeof searchBoard.pst); }

  // LoadFen comes first because the sums are taken from the slots it fills. Computing them with
  // the random table gives MakeMove a starting value that agrees with PieceSquareSumFromSlots.
  static void Load(const char* fen) {
    LoadFen(fen);
    pos.pieceSquareSum[WHITE] = PieceSquareSumFromSlots(WHITE);
    pos.pieceSquareSum[BLACK] = PieceSquareSumFromSlots(BLACK);
  }

  int savedPst[2][SLOTS_PER_SIDE][64];
};

// Castling is answered first, so `piece` plays no part in it. Of the rest, a loud move counts
// whatever piece makes it, a quiet one if a pawn moves: e2e4 is irreversible, g1f3 is not.
bool IsIrreversible(Move move, int piece) {
  if (move == CASTLE_KING_SIDE || move == CASTLE_QUEEN_SIDE) return false;
  return move >= FIRST_LOUD_MOVE || piece == PAWN;
}

// At each ply the generators are compared, each pseudo-legal move is made, checked and taken back,
// and one legal move is then played for good, so that errors which build up over many moves show
// as well.
TEST_F(MakeMoveTest, RandomPlayouts) {
  const char* fens[] = {
      START_FEN,
      KIWIPETE_FEN,
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      // Chess960: king and rooks on other files, the king on g1 already where it castles to.
      "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1",
      "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1",
  };
  static Position before;
  MoveEntry list[MAX_LIST_ENTRIES];
  uint32_t indices[MAX_LIST_ENTRIES];
  MoveEntry plain[MAX_LIST_ENTRIES];
  MoveEntry loud[MAX_LIST_ENTRIES];
  uint32_t loudIndices[MAX_LIST_ENTRIES];
  Move legal[MAX_LIST_ENTRIES];
  // The list with indices is the plain list, entry for entry, in both modes; a capture's index is
  // the same in either.
  const auto sameEntries = [](const MoveEntry* a, const MoveEntry* b, int entries) {
    for (int i = 0; i < entries; i++)
      if (a[i].move != b[i].move || a[i].score != b[i].score) return false;
    return true;
  };
  uint64_t state = 20240611;
  int played = 0;
  // The limit on played moves is tested between games, so the total can pass 4000 by up to 79. If
  // 500 games are too short to reach it, the check at the end fails.
  for (int game = 0; game < 500 && played < 4000; game++) {
    const char* fen = fens[game % std::size(fens)];
    Load(fen);
    ASSERT_TRUE(IncrementalStateAgrees()) << fen;
    int side = pos.rootSide;
    int epSquare = pos.rootEpSquare;
    for (int ply = 0; ply < 80; ply++) {
      // The argument after the side picks the mode: 1 gives all moves, 0 the loud ones. The count
      // returned includes the closing entry, so the loops over moves stop at `entries - 1`.
      // indices[i] belongs to list[i].
      const int entries = GenerateIndexedMoves(list, indices, side, 1, epSquare);
      ASSERT_EQ(GenerateMoves(plain, side, 1, epSquare), entries);
      ASSERT_TRUE(sameEntries(list, plain, entries)) << fen << " ply " << ply;
      const int loudEntries = GenerateIndexedMoves(loud, loudIndices, side, 0, epSquare);
      ASSERT_EQ(GenerateMoves(plain, side, 0, epSquare), loudEntries);
      ASSERT_TRUE(sameEntries(loud, plain, loudEntries)) << fen << " ply " << ply;
      for (int i = 0; i < loudEntries - 1; i++)
        for (int j = 0; j < entries - 1; j++)
          if (list[j].move == loud[i].move) {
            EXPECT_EQ(loudIndices[i], indices[j]) << MoveToText(loud[i].move, side);
          }
      // Taken once, before any move is made. It serves for the whole loop because each move is
      // fully taken back before the next.
      const KingLines lines = KingLinesOf(side);
      // Every pseudo-legal move is made and taken back; the legal ones are kept for the game.
      int legalCount = 0;
      int favouredCount = 0;
      for (int i = 0; i < entries - 1; i++) {
        const Move move = list[i].move;
        // Told without making the move, as perft counts its last ply.
        const bool safeForeseen = LeavesKingSafe(lines, move);
        // `before` is the test's own reference for SameAs; the snapshot feeds RestoreSnapshot,
        // which together with UnmakeMove has to bring the position back.
        before = pos;
        const Snapshot snapshot = TakeSnapshot();
        const int type = MoveTypeOf(move);
        // For castling and en passant the generator gives the index of the position before the
        // move, and the check below expects that. indexBefore is read now because MakeMove changes
        // the key.
        const bool keyForeseen = type != CASTLE_KING_SIDE_TYPE && type != CASTLE_QUEEN_SIDE_TYPE && type != EN_PASSANT;
        const uint32_t indexBefore = pos.hashKey.index;
        MakeMove(move, side);
        ASSERT_TRUE(IncrementalStateAgrees()) << fen << " ply " << ply << " " << MoveToText(move, side);
        EXPECT_EQ(indices[i], keyForeseen ? pos.hashKey.index : indexBefore) << MoveToText(move, side);
        EXPECT_EQ(safeForeseen, !IsInCheck(side)) << fen << " ply " << ply << " " << MoveToText(move, side);
        if (!IsInCheck(side)) {
          legal[legalCount++] = move;
          // Keeps the favoured moves in front, at legal[0] to legal[favouredCount - 1]. With quiet
          // moves a and b stored and capture c arriving, c goes to index 2 and is swapped with
          // index 0, giving c, b, a and favouredCount 1.
          if (move >= FIRST_LOUD_MOVE || move == CASTLE_KING_SIDE || move == CASTLE_QUEEN_SIDE)
            std::swap(legal[legalCount - 1], legal[favouredCount++]);
        }
        UnmakeMove(move, side);
        RestoreSnapshot(snapshot);
        ASSERT_TRUE(SameAs(before)) << fen << " ply " << ply << " " << MoveToText(move, side);
      }
      if (legalCount == 0) break;
      // Captures, promotions and castling half the time, so that games reach them often.
      const uint32_t pick = NextTestRandom(state);
      // The lowest bit chooses the group and the other bits the move. With pick 13 and 4 favoured
      // moves, 13 is odd and 13 / 2 % 4 is 2, so legal[2] is played. Testing favouredCount first
      // also avoids a remainder by zero.
      const Move move = favouredCount > 0 && pick % 2 ? legal[pick / 2 % favouredCount] : legal[pick / 2 % legalCount];

      // Both are read before the move: afterwards the piece has left its square and
      // lastIrreversiblePly may have changed.
      const int piece = pos.pieceAt[MoveFrom(move)];
      const int previousIrreversible = pos.lastIrreversiblePly;
      epSquare = MakeMove(move, side);
      played++;
      ASSERT_TRUE(IncrementalStateAgrees()) << fen << " ply " << ply << " " << MoveToText(move, side);
      EXPECT_EQ(pos.gameHistory[pos.gamePly].move, move);
      EXPECT_EQ(pos.gameHistory[pos.gamePly].lock, pos.hashKey.lock);
      EXPECT_EQ(pos.lastIrreversiblePly, IsIrreversible(move, piece) ? pos.gamePly : previousIrreversible)
          << MoveToText(move, side);
      // The square jumped over is the mean of origin and target: e2 is 12 and e4 is 28, so e3 is
      // 20. 0 is a1, which no double step crosses, so it can stand for none.
      const int expectedEp = MoveTypeOf(move) == DOUBLE_STEP ? (MoveFrom(move) + MoveTo(move)) / 2 : 0;
      ASSERT_EQ(epSquare, expectedEp) << MoveToText(move, side);
      side ^= 1;
    }
  }
  EXPECT_GE(played, 4000);
}

TEST_F(MakeMoveTest, PawnMovesAreIrreversiblePieceMovesAreNot) {
  Load(START_FEN);
  const uint32_t whiteKey = pos.materialKey[WHITE];
  const uint32_t blackKey = pos.materialKey[BLACK];
  // The code spelled out by hand: the low twelve bits are 12 * 64 + 28 = 796 for e2 and e4, with
  // the double-step type above them. The return value 20 expected below is e3.
  const Move e2e4 = 0x30000 + 12 * 64 + 28;
  const int e2Count = pos.movedCount[SquareOf("e2")];
  EXPECT_EQ(MakeMove(e2e4, WHITE), 20);
  EXPECT_EQ(pos.gamePly, 1);
  EXPECT_EQ(pos.lastIrreversiblePly, 1);
  EXPECT_EQ(pos.materialKey[WHITE], whiteKey);
  EXPECT_EQ(pos.materialKey[BLACK], blackKey);
  EXPECT_EQ(pos.movedCount[SquareOf("e2")], e2Count + 1);
  EXPECT_EQ(pos.pawnsOnFile[WHITE][4], 1);
  EXPECT_EQ(MakeMove(MakeMoveCode(DOUBLE_STEP, SquareOf("d7"), SquareOf("d5")), BLACK), SquareOf("d6"));
  EXPECT_EQ(MakeMove(MakeMoveCode(ORDINARY_MOVE, SquareOf("g1"), SquareOf("f3")), WHITE), 0);
  EXPECT_EQ(pos.gamePly, 3);
  // White's knight move at ply 3 leaves the mark on black's pawn move at ply 2.
  EXPECT_EQ(pos.lastIrreversiblePly, 2);

  Load(START_FEN);
  EXPECT_EQ(MakeMove(MakeMoveCode(ORDINARY_MOVE, SquareOf("g1"), SquareOf("f3")), WHITE), 0);
  EXPECT_EQ(pos.lastIrreversiblePly, 0);
  EXPECT_EQ(MakeMove(MakeMoveCode(ORDINARY_MOVE, SquareOf("e7"), SquareOf("e6")), BLACK), 0);
  EXPECT_EQ(pos.lastIrreversiblePly, 2);
}

TEST_F(MakeMoveTest, TransposedMoveOrdersShareTheKey) {
  const char* orders[2][4] = {{"g1f3", "g8f6", "b1c3", "b8c6"}, {"b1c3", "b8c6", "g1f3", "g8f6"}};
  HashKey keys[2];
  for (int order = 0; order < 2; order++) {
    Load(START_FEN);
    for (const char* text : orders[order]) {
      const Move move = FindMove(text);
      ASSERT_NE(move, NO_MOVE) << text;
      MakeMove(move, pos.rootSide);
      // MakeMove is given rootSide as the mover, so it has to be turned by hand before the reply.
      pos.rootSide ^= 1;
    }
    keys[order] = pos.hashKey;
  }
  EXPECT_EQ(keys[0].index, keys[1].index);
  EXPECT_EQ(keys[0].lock, keys[1].lock);
  Load(START_FEN);
  // Rules out a key that the moves leave unchanged, which would pass the two checks above. White
  // is to move in both positions, so the difference comes from the knights.
  EXPECT_NE(keys[0].lock, pos.hashKey.lock);
}

TEST_F(MakeMoveTest, CastlingTakesTheRookAndItsSlot) {
  struct Case {
    const char* fen;
    Move move;
    const char* kingTo;
    const char* rookFrom;
    const char* rookTo;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", CASTLE_KING_SIDE, "g1", "h1", "f1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", CASTLE_QUEEN_SIDE, "c1", "a1", "d1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10", CASTLE_KING_SIDE, "g8", "h8", "f8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10", CASTLE_QUEEN_SIDE, "c8", "a8", "d8"},
  };
  static Position before;
  for (const Case& c : cases) {
    Load(c.fen);
    const int side = pos.rootSide;
    const int kingFrom = side == WHITE ? E1 : E8;
    const int rookFrom = SquareOf(c.rookFrom);
    // Read before the move: the rook keeps its slot when castling, and the checks below look for
    // this number on its new square.
    const int rookSlot = pos.slotAt[rookFrom];
    ASSERT_EQ(pos.hasCastled[side], 0);
    before = pos;
    const Snapshot snapshot = TakeSnapshot();
    EXPECT_EQ(MakeMove(c.move, side), 0);
    EXPECT_EQ(pos.pieceAt[SquareOf(c.kingTo)], KING) << c.rookFrom;
    EXPECT_EQ(pos.pieceAt[SquareOf(c.rookTo)], ROOK) << c.rookFrom;
    EXPECT_EQ(pos.colourAt[SquareOf(c.rookTo)], side) << c.rookFrom;
    EXPECT_EQ(pos.colourAt[kingFrom], NO_COLOUR) << c.rookFrom;
    EXPECT_EQ(pos.colourAt[rookFrom], NO_COLOUR) << c.rookFrom;
    EXPECT_EQ(pos.pieceSquare[side][0], SquareOf(c.kingTo)) << c.rookFrom;
    EXPECT_EQ(pos.slotAt[SquareOf(c.kingTo)], 0) << c.rookFrom;
    EXPECT_EQ(pos.pieceSquare[side][rookSlot], SquareOf(c.rookTo)) << c.rookFrom;
    EXPECT_EQ(pos.slotAt[SquareOf(c.rookTo)], rookSlot) << c.rookFrom;
    // The counts belong to the squares that king and rook left, not to those they reached.
    EXPECT_EQ(pos.movedCount[kingFrom], 1) << c.rookFrom;
    EXPECT_EQ(pos.movedCount[rookFrom], 1) << c.rookFrom;
    EXPECT_EQ(pos.hasCastled[side], 1) << c.rookFrom;
    EXPECT_EQ(pos.hasCastled[side ^ 1], 0) << c.rookFrom;
    EXPECT_EQ(pos.lastIrreversiblePly, before.lastIrreversiblePly) << c.rookFrom;
    EXPECT_TRUE(IncrementalStateAgrees()) << c.rookFrom;
    UnmakeMove(c.move, side);
    RestoreSnapshot(snapshot);
    EXPECT_EQ(pos.hasCastled[side], 0) << c.rookFrom;
    EXPECT_TRUE(SameAs(before)) << c.rookFrom;
  }
}

TEST_F(MakeMoveTest, RookCapturedAtHomeEndsTheRight) {
  static Position before;
  MoveEntry list[MAX_LIST_ENTRIES];
  Load("4k3/8/8/8/8/6n1/8/4K2R b K - 0 1");
  const Move capture = MakeMoveCode(CAPTURE, SquareOf("g3"), H1);
  before = pos;
  const Snapshot snapshot = TakeSnapshot();
  MakeMove(capture, BLACK);
  // The capture counts for h1 although the rook itself never moved from it.
  EXPECT_EQ(pos.movedCount[H1], 1);
  EXPECT_EQ(pos.materialKey[WHITE], 0u);
  GenerateMoves(list, WHITE, 1, 0);
  EXPECT_EQ(ListContains(list, CASTLE_KING_SIDE), 0);
  UnmakeMove(capture, BLACK);
  RestoreSnapshot(snapshot);
  EXPECT_EQ(pos.movedCount[H1], 0);
  EXPECT_TRUE(SameAs(before));
  // The knight moved away from g3 instead: white may castle again.
  MakeMove(MakeMoveCode(ORDINARY_MOVE, SquareOf("g3"), SquareOf("h5")), BLACK);
  // From h5 the knight no longer attacks f1, and castling is offered again if the take-back above
  // has returned the rook and the zero count of h1.
  GenerateMoves(list, WHITE, 1, 0);
  EXPECT_EQ(ListContains(list, CASTLE_KING_SIDE), 1);
}

TEST_F(MakeMoveTest, PromotionsChangeTheMaterialKeys) {
  struct Case {
    const char* fen;
    const char* move;
    uint32_t whiteKey, blackKey;  // after the move
  };
  // The sums show the step in the key: the pawn's 1 leaves and the new piece's unit comes in, so 1
  // + 127 is 128 for a light-square bishop and 1 + 63 is 64 for a dark-square one. Knight, rook
  // and queen give 16, 256 and 1024. The other side's key is 0 where its piece is captured, and
  // stays 256 or 16 where it is not.
  const Case cases[] = {
      {"4k1r1/7P/8/8/8/8/8/4K3 w - - 0 1", "h7g8b", 1 + 127, 0},  // light square
      {"4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1", "g7h8b", 1 + 63, 0},   // dark square
      {"4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1", "g7h8n", 1 + 15, 0},
      {"4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1", "g7h8r", 1 + 255, 0},
      {"4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1", "g7h8q", 1 + 1023, 0},
      {"4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1", "g7g8b", 1 + 127, 256},  // quiet, light square
      {"4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1", "g7g8q", 1 + 1023, 256},
      {"4k3/8/8/8/8/8/6p1/4K2N b - - 0 1", "g2h1b", 0, 1 + 127},
      {"4k3/8/8/8/8/8/6p1/4K2N b - - 0 1", "g2g1n", 16, 1 + 15},
  };
  static Position before;
  for (const Case& c : cases) {
    Load(c.fen);
    const int side = pos.rootSide;
    const Move move = FindMove(c.move);
    ASSERT_NE(move, NO_MOVE) << c.move;
    before = pos;
    const Snapshot snapshot = TakeSnapshot();
    MakeMove(move, side);
    EXPECT_EQ(pos.materialKey[WHITE], c.whiteKey) << c.move;
    EXPECT_EQ(pos.materialKey[BLACK], c.blackKey) << c.move;
    EXPECT_EQ(pos.pawnsOnFile[side][FileOf(MoveFrom(move))], 0) << c.move;
    EXPECT_EQ(pos.lastIrreversiblePly, pos.gamePly) << c.move;
    EXPECT_TRUE(IncrementalStateAgrees()) << c.move;
    UnmakeMove(move, side);
    RestoreSnapshot(snapshot);
    EXPECT_TRUE(SameAs(before)) << c.move;
  }
}

TEST_F(MakeMoveTest, EnPassantRestoresTheCapturedPawnInItsSlot) {
  struct Case {
    const char* fen;
    const char* move;
    const char* victim;
  };
  const Case cases[] = {
      {"4k3/8/8/8/3pP3/8/P6P/4K3 b - e3 0 1", "d4e3", "e4"},
      {"4k3/p6p/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "d5"},
  };
  static Position before;
  for (const Case& c : cases) {
    Load(c.fen);
    const int side = pos.rootSide;
    const int victim = SquareOf(c.victim);
    // The captured pawn stands beside the capturer, not on the target square, so its slot is read
    // from its own square, before the move empties it.
    const int victimSlot = pos.slotAt[victim];
    const Move move = FindMove(c.move);
    ASSERT_EQ(MoveTypeOf(move), EN_PASSANT) << c.move;
    before = pos;
    const Snapshot snapshot = TakeSnapshot();
    MakeMove(move, side);
    EXPECT_EQ(pos.pieceAt[victim], NO_PIECE) << c.move;
    EXPECT_EQ(pos.colourAt[victim], NO_COLOUR) << c.move;
    EXPECT_EQ(pos.pieceSquare[side ^ 1][victimSlot], CAPTURED_SQUARE) << c.move;
    // The record names the emptied slot, the one the pawn has to occupy again after the move is
    // taken back.
    EXPECT_EQ(pos.gameHistory[pos.gamePly].capturedSlot, victimSlot) << c.move;
    EXPECT_EQ(pos.movedCount[MoveTo(move)], before.movedCount[MoveTo(move)]) << c.move;  // only the origin counts
    EXPECT_TRUE(IncrementalStateAgrees()) << c.move;
    UnmakeMove(move, side);
    RestoreSnapshot(snapshot);
    EXPECT_EQ(pos.slotAt[victim], victimSlot) << c.move;
    EXPECT_TRUE(SameAs(before)) << c.move;
  }
}

}  // namespace
