// Sets of squares as 64-bit words (bit n stands for square n), and the squares pieces reach on them.
// The ray walks of the geometry tables give the same squares one at a time, in walking order; these
// give them all at once, for the tests that ask only which squares.
#pragma once
#include <bit>
#include <cstdint>

#include "board/types.h"

using SquareSet = uint64_t;
constexpr SquareSet SquareBit(int square) { return SquareSet(1) << square; }
constexpr SquareSet FILE_A_SQUARES = 0x0101010101010101;
constexpr SquareSet FILE_H_SQUARES = FILE_A_SQUARES << 7;

// Calls visit(square) for each square of the set, the lowest first.
template <typename Visit>
inline void ForEachSquare(SquareSet squares, Visit visit) {
  for (; squares != 0; squares &= squares - 1) visit(std::countr_zero(squares));
}

// The eight lines out of a square, in the order the queen walks them: the four that run towards
// higher squares are EAST, NORTH, NORTH_WEST and NORTH_EAST.
enum Direction : int { EAST, NORTH, WEST, SOUTH, NORTH_WEST, NORTH_EAST, SOUTH_EAST, SOUTH_WEST };
constexpr bool RunsUp(int direction) {
  return direction == EAST || direction == NORTH || direction == NORTH_WEST || direction == NORTH_EAST;
}

struct SquareSetTables {
  SquareSet rays[8][64];  // by direction and square: the squares beyond it to the edge
  SquareSet knightTargets[64];
  SquareSet kingTargets[64];
  SquareSet pawnTargets[2][64];  // by the pawn's colour: the squares it captures on
  int8_t lineDirection[64][64];  // the direction from the first square to the second, -1 off its lines
};

constexpr SquareSetTables BuildSquareSetTables() {
  constexpr int FILE_STEP[8] = {1, 0, -1, 0, -1, 1, 1, -1};
  constexpr int RANK_STEP[8] = {0, 1, 0, -1, 1, 1, -1, -1};
  constexpr int KNIGHT_FILE_STEP[8] = {1, 2, 2, 1, -1, -2, -2, -1};
  constexpr int KNIGHT_RANK_STEP[8] = {2, 1, -1, -2, -2, -1, 1, 2};
  auto onBoard = [](int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; };
  SquareSetTables tables{};
  for (int from = 0; from < 64; from++)
    for (int to = 0; to < 64; to++) tables.lineDirection[from][to] = -1;
  for (int square = 0; square < 64; square++) {
    const int file = FileOf(square);
    const int rank = RankOf(square);
    for (int direction = 0; direction < 8; direction++) {
      for (int f = file + FILE_STEP[direction], r = rank + RANK_STEP[direction]; onBoard(f, r);
           f += FILE_STEP[direction], r += RANK_STEP[direction]) {
        tables.rays[direction][square] |= SquareBit(8 * r + f);
        tables.lineDirection[square][8 * r + f] = int8_t(direction);
      }
      if (onBoard(file + FILE_STEP[direction], rank + RANK_STEP[direction]))
        tables.kingTargets[square] |= SquareBit(8 * (rank + RANK_STEP[direction]) + file + FILE_STEP[direction]);
      if (onBoard(file + KNIGHT_FILE_STEP[direction], rank + KNIGHT_RANK_STEP[direction]))
        tables.knightTargets[square] |=
            SquareBit(8 * (rank + KNIGHT_RANK_STEP[direction]) + file + KNIGHT_FILE_STEP[direction]);
    }
    for (int side = WHITE; side <= BLACK; side++) {
      const int forwardRank = rank + (side == WHITE ? 1 : -1);
      for (int fileStep = -1; fileStep <= 1; fileStep += 2)
        if (onBoard(file + fileStep, forwardRank))
          tables.pawnTargets[side][square] |= SquareBit(8 * forwardRank + file + fileStep);
    }
  }
  return tables;
}

inline constexpr SquareSetTables squareSets = BuildSquareSetTables();

// The squares of one line out of `from` up to and including the first occupied one.
template <int direction>
inline SquareSet RayTargets(int from, SquareSet occupied) {
  const SquareSet ray = squareSets.rays[direction][from];
  // The edge square past which the line has no squares stands in for a missing blocker.
  const int blocker = RunsUp(direction) ? std::countr_zero((ray & occupied) | SquareBit(63))
                                        : 63 - std::countl_zero((ray & occupied) | SquareBit(0));
  return ray ^ squareSets.rays[direction][blocker];
}

// A slider's targets line by line; the tables below are built from these.
inline SquareSet BishopLineTargets(int from, SquareSet occupied) {
  return RayTargets<NORTH_WEST>(from, occupied) | RayTargets<NORTH_EAST>(from, occupied) |
         RayTargets<SOUTH_EAST>(from, occupied) | RayTargets<SOUTH_WEST>(from, occupied);
}

inline SquareSet RookLineTargets(int from, SquareSet occupied) {
  return RayTargets<EAST>(from, occupied) | RayTargets<NORTH>(from, occupied) | RayTargets<WEST>(from, occupied) |
         RayTargets<SOUTH>(from, occupied);
}

// A slider's targets looked up at once: the pieces on its lines short of the edges, multiplied by
// a number of the square, give in their top bits a slot of the square's part of the table.
struct SliderIndex {
  SquareSet mask;
  uint64_t multiplier;
  int offset;
  int shift;
};
constexpr int SLIDER_TARGET_SLOTS = 102400 + 5248;  // the rooks' parts, then the bishops'
struct SliderTables {
  SliderIndex rook[64];
  SliderIndex bishop[64];
  SquareSet targets[SLIDER_TARGET_SLOTS];
};
extern SliderTables sliderTables;

inline SquareSet SliderTargets(const SliderIndex& index, SquareSet occupied) {
  return sliderTables.targets[index.offset + (((occupied & index.mask) * index.multiplier) >> index.shift)];
}
inline SquareSet BishopTargets(int from, SquareSet occupied) {
  return SliderTargets(sliderTables.bishop[from], occupied);
}
inline SquareSet RookTargets(int from, SquareSet occupied) { return SliderTargets(sliderTables.rook[from], occupied); }

// The squares strictly between two squares of one line; none when they share no line.
inline SquareSet SquaresBetween(int from, int to) {
  const int direction = squareSets.lineDirection[from][to];
  if (direction < 0) return 0;
  return squareSets.rays[direction][from] ^ squareSets.rays[direction][to] ^ SquareBit(to);
}

// The squares a side's pawns attack, by the direction of the capture.
struct PawnCaptureSets {
  SquareSet towardA;
  SquareSet towardH;
};
inline PawnCaptureSets PawnCaptures(int side, SquareSet pawns) {
  const SquareSet canGoA = pawns & ~FILE_A_SQUARES;
  const SquareSet canGoH = pawns & ~FILE_H_SQUARES;
  return side == WHITE ? PawnCaptureSets{canGoA << 7, canGoH << 9} : PawnCaptureSets{canGoA >> 9, canGoH >> 7};
}

// The squares a piece of `side` on `from` attacks: a slider's lines up to their first occupied
// square, a pawn's two captures, a knight's or king's targets.
inline SquareSet PieceTargets(int side, int piece, int from, SquareSet occupied) {
  switch (piece) {
    case PAWN: return squareSets.pawnTargets[side][from];
    case KNIGHT: return squareSets.knightTargets[from];
    case BISHOP: return BishopTargets(from, occupied);
    case ROOK: return RookTargets(from, occupied);
    case QUEEN: return BishopTargets(from, occupied) | RookTargets(from, occupied);
    case KING: return squareSets.kingTargets[from];
    default: return 0;
  }
}
