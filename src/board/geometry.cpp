/*
 * Builds the walk and distance tables during compilation, beside a few fixed board arrays.
 * BuildWalkTables first points every entry back to its origin, then BuildBlockFromSquare steps
 * through a framed board, gathers one ray per direction and links the rays into the two chains.
 * Entries it leaves alone therefore end a walk.
 */
#include "board/geometry.h"

#include "board/types.h"

// The piece code is its own block, except that black pawns use 7. Codes 0 and 7 give block 0,
// whose walks are empty.
const int movementBlock[2][8] = {{0, 1, 2, 3, 4, 5, 6, 0}, {0, 7, 2, 3, 4, 5, 6, 0}};

// Must be constexpr, since BuildBlockFromSquare reads it while the tables are computed at compile
// time.
constexpr int initialPieces[64] = {4, 2, 3, 5, 6, 3, 2, 4,  //
                                   1, 1, 1, 1, 1, 1, 1, 1,  //
                                   0, 0, 0, 0, 0, 0, 0, 0,  //
                                   0, 0, 0, 0, 0, 0, 0, 0,  //
                                   0, 0, 0, 0, 0, 0, 0, 0,  //
                                   0, 0, 0, 0, 0, 0, 0, 0,  //
                                   1, 1, 1, 1, 1, 1, 1, 1,  //
                                   4, 2, 3, 5, 6, 3, 2, 4};

// 2 marks an empty square.
const int initialColours[64] = {0, 0, 0, 0, 0, 0, 0, 0,  //
                                0, 0, 0, 0, 0, 0, 0, 0,  //
                                2, 2, 2, 2, 2, 2, 2, 2,  //
                                2, 2, 2, 2, 2, 2, 2, 2,  //
                                2, 2, 2, 2, 2, 2, 2, 2,  //
                                2, 2, 2, 2, 2, 2, 2, 2,  //
                                1, 1, 1, 1, 1, 1, 1, 1,  //
                                1, 1, 1, 1, 1, 1, 1, 1};

#define SHADE_RANK_PAIR 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1
const int squareShade[64] = {SHADE_RANK_PAIR, SHADE_RANK_PAIR, SHADE_RANK_PAIR, SHADE_RANK_PAIR};
#undef SHADE_RANK_PAIR

namespace {

// Mailbox offsets per block, in walking order; unused entries are 0.
constexpr int directionOffsets[MOVEMENT_BLOCKS][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},         {10, 9, 11, 0, 0, 0, 0, 0},   {8, -8, 12, -12, 19, -19, 21, -21},
    {9, 11, -9, -11, 0, 0, 0, 0},     {1, 10, -1, -10, 0, 0, 0, 0}, {1, 10, -1, -10, 9, 11, -9, -11},
    {1, 10, -1, -10, 9, 11, -9, -11}, {-10, -9, -11, 0, 0, 0, 0, 0}};

constexpr int stepLimit[MOVEMENT_BLOCKS] = {0, 2, 1, 7, 7, 7, 1, 2};

// 10 x 12 mailbox: index 21 + file + 10 * rank, -1 on the frame.
constexpr int MailboxToSquare(int mailbox) {
  // The side columns give file -1 or 8, so a step over the edge is refused instead of wrapping to
  // another rank: h1 is 28, and 28 + 1 gives file 8.
  int file = mailbox % 10 - 1;
  int rank = mailbox / 10 - 2;
  if (file < 0 || file > 7 || rank < 0 || rank > 7) return -1;
  return rank * 8 + file;
}

struct Ray {
  int squares[7];
  int length;
};

struct WalkTables {
  WalkTable nextSquare;
  WalkTable nextRay;
};

constexpr void BuildBlockFromSquare(WalkTables& walks, int block, int mailbox) {
  WalkTable::Plane& nextSquare = walks.nextSquare.squares[block];
  WalkTable::Plane& nextRay = walks.nextRay.squares[block];
  const int origin = MailboxToSquare(mailbox);
  const bool isPawn = block == WHITE_PAWN_BLOCK || block == BLACK_PAWN_BLOCK;
  Ray rays[8]{};
  for (int direction = 0; direction < 8; direction++) {
    Ray& ray = rays[direction];
    ray.length = 0;
    const int offset = directionOffsets[block][direction];
    if (offset == 0) continue;
    int current = mailbox;
    for (int step = 0; step < stepLimit[block]; step++) {
      // Only the straight push may take a second step, and only from a pawn's home rank. Colour
      // needs no test: a white pawn on e7 reaches e8, and its next step leaves the board.
      if (isPawn && step > 0 && !(direction == 0 && initialPieces[origin] == PAWN)) break;
      current += offset;
      int square = MailboxToSquare(current);
      if (square < 0) break;
      ray.squares[ray.length++] = square;
    }
  }
  auto first = [&](int direction) { return rays[direction].length ? rays[direction].squares[0] : origin; };

  if (isPawn) {
    int previous = origin;
    // From e2 (12) the chain is 12 to 20 to 28; the entry for 28 keeps the value 12, which ends
    // it.
    for (int i = 0; i < rays[0].length; i++) {
      nextSquare[origin][previous] = uint8_t(rays[0].squares[i]);
      previous = rays[0].squares[i];
    }
    // The order of these two writes matters. On the a-file the first capture is missing, so both
    // write the same entry and the second must win: a2 (8) ends up with b3 (17).
    nextRay[origin][origin] = uint8_t(first(1));
    nextRay[origin][first(1)] = uint8_t(first(2));
    return;
  }

  // Non-empty directions in ascending order, then the empty ones.
  int order[8];
  int orderLength = 0;
  for (int direction = 0; direction < 8; direction++)
    if (rays[direction].length) order[orderLength++] = direction;
  const int nonEmpty = orderLength;
  for (int direction = 0; direction < 8; direction++)
    if (!rays[direction].length) order[orderLength++] = direction;

  // The walk starts at the first direction that has squares, so an empty one cannot end it early.
  nextRay[origin][origin] = uint8_t(first(order[0]));
  int previous = origin;
  for (int position = 0; position < nonEmpty; position++) {
    const Ray& ray = rays[order[position]];
    // After the last ray comes an empty direction, whose first square is the origin, or no
    // direction at all when eight are in use; both end the walk.
    const int following = position + 1 < 8 ? first(order[position + 1]) : origin;
    for (int i = 0; i < ray.length; i++) {
      const int square = ray.squares[i];
      // The previous square carries over between rays, joining them into one chain. For a rook on
      // a1 (0), h1 (7) leads to a2 (8), while NextRay gives 8 from each of 1 to 7.
      nextSquare[origin][previous] = uint8_t(square);
      previous = square;
      nextRay[origin][square] = uint8_t(following);
    }
  }
}

constexpr WalkTables BuildWalkTables() {
  WalkTables walks{};
  for (int block = 0; block < MOVEMENT_BLOCKS; block++)
    for (int origin = 0; origin < 64; origin++)
      for (int square = 0; square < 64; square++)
        walks.nextSquare.squares[block][origin][square] = walks.nextRay.squares[block][origin][square] =
            uint8_t(origin);
  for (int block = 1; block < MOVEMENT_BLOCKS; block++)
    for (int mailbox = 21; mailbox <= 98; mailbox++)
      if (MailboxToSquare(mailbox) >= 0) BuildBlockFromSquare(walks, block, mailbox);
  return walks;
}

constexpr int Distance(int a, int b) { return a > b ? a - b : b - a; }

// kingDistance when king is true, else manhattanDistance.
constexpr DistanceTable BuildDistanceTable(bool king) {
  DistanceTable table{};
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      const int fileDistance = Distance(FileOf(a), FileOf(b));
      const int rankDistance = Distance(RankOf(a), RankOf(b));
      // From a1 to b8 the king needs 7 moves, while the manhattan distance is 1 + 7 = 8.
      table.squares[a][b] = uint8_t(!king                         ? fileDistance + rankDistance
                                    : fileDistance > rankDistance ? fileDistance
                                                                  : rankDistance);
    }
  return table;
}

}  // namespace

// The extern declarations in the header give these constexpr tables external linkage; without them
// each would be private to this unit.
constexpr WalkTable NextSquare = BuildWalkTables().nextSquare;
constexpr WalkTable NextRay = BuildWalkTables().nextRay;
constexpr DistanceTable kingDistance = BuildDistanceTable(true);
constexpr DistanceTable manhattanDistance = BuildDistanceTable(false);
