#include "board/attack.h"

#include "board/geometry.h"
#include "board/position.h"

namespace {

constexpr int KNIGHT_FILE_STEP[8] = {1, 2, 2, 1, -1, -2, -2, -1};
constexpr int KNIGHT_RANK_STEP[8] = {2, 1, -1, -2, -2, -1, 1, 2};

// The knight squares of each square, filled up to eight by repeating the first one, so that every
// square checks eight entries without a count and without waiting on a chain of table reads.
struct KnightTable {
  uint8_t squares[64][8];
};

constexpr KnightTable BuildKnightTable() {
  KnightTable table{};
  for (int square = 0; square < 64; square++) {
    int count = 0;
    for (int jump = 0; jump < 8; jump++) {
      const int file = FileOf(square) + KNIGHT_FILE_STEP[jump];
      const int rank = RankOf(square) + KNIGHT_RANK_STEP[jump];
      if (file >= 0 && file < 8 && rank >= 0 && rank < 8) table.squares[square][count++] = uint8_t(8 * rank + file);
    }
    for (int i = count; i < 8; i++) table.squares[square][i] = table.squares[square][0];
  }
  return table;
}

constexpr KnightTable KNIGHTS = BuildKnightTable();

inline bool HoldsPieceOf(int square, int piece, int by) {
  return pos.pieceAt[square] == piece && pos.colourAt[square] == by;
}

inline bool PawnAttacks(int target, int by) {
  // A pawn of the other colour on the target captures onto the squares that by's pawns capture from.
  const uint8_t* captures = NextRay[by == WHITE ? BLACK_PAWN_BLOCK : WHITE_PAWN_BLOCK][target];
  const int first = captures[target];
  if (first == target) return false;
  if (HoldsPieceOf(first, PAWN, by)) return true;
  const int second = captures[first];
  return second != target && HoldsPieceOf(second, PAWN, by);
}

inline bool KingAttacks(int target, int by) {
  // A captured king (only after an illegal move) attacks nothing.
  const int king = pos.pieceSquare[by][0];
  return king >= 0 && kingDistance[target][king] == 1;
}

inline bool KnightAttacks(int target, int by) {
  const uint8_t* squares = KNIGHTS.squares[target];
  for (int i = 0; i < 8; i++)
    if (HoldsPieceOf(squares[i], KNIGHT, by)) return true;
  return false;
}

// Walks the rays of the block from the target: the first piece on each ray attacks the target if
// it is a `slider` or a queen of `by`.
inline bool SliderAttacks(int target, int by, int block, int slider) {
  const uint8_t* nextSquare = NextSquare[block][target];
  const uint8_t* nextRay = NextRay[block][target];
  for (int x = nextSquare[target]; x != target;) {
    if (pos.colourAt[x] == NO_COLOUR) {
      x = nextSquare[x];
    } else {
      if (pos.colourAt[x] == by && (pos.pieceAt[x] == slider || pos.pieceAt[x] == QUEEN)) return true;
      x = nextRay[x];
    }
  }
  return false;
}

}  // namespace

int IsAttacked(int target, int by) {
  return PawnAttacks(target, by) || KingAttacks(target, by) || SliderAttacks(target, by, BISHOP_BLOCK, BISHOP) ||
         SliderAttacks(target, by, ROOK_BLOCK, ROOK) || KnightAttacks(target, by);
}
