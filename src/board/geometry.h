// Board geometry, built when the program is compiled: ray walks, distances, square shades.
#pragma once
#include <cstdint>

enum MovementBlock : int {
  WHITE_PAWN_BLOCK = 1,
  KNIGHT_BLOCK = 2,
  BISHOP_BLOCK = 3,
  ROOK_BLOCK = 4,
  QUEEN_BLOCK = 5,
  KING_BLOCK = 6,
  BLACK_PAWN_BLOCK = 7
};
constexpr int MOVEMENT_BLOCKS = 8;

// movementBlock[colour][piece] for piece codes 0..7.
extern const int movementBlock[2][8];
extern const int initialPieces[64];
extern const int initialColours[64];
extern const int squareShade[64];  // 1 dark, 0 light

// Tables by block and two squares, and by two squares; indexing reads them as the plain arrays
// they hold.
struct WalkTable {
  using Plane = uint8_t[64][64];
  Plane squares[MOVEMENT_BLOCKS];
  constexpr const Plane& operator[](int block) const { return squares[block]; }
};
struct DistanceTable {
  using Row = uint8_t[64];
  Row squares[64];
  constexpr const Row& operator[](int square) const { return squares[square]; }
};

// For a piece of block b on origin o: NextSquare[b][o][o] is its first target, NextSquare[b][o][x]
// the target after an empty x, NextRay[b][o][x] the first square of the ray after x's; a value
// equal to o ends the walk. For pawns NextSquare chains the pushes and NextRay the captures.
extern const WalkTable NextSquare;
extern const WalkTable NextRay;

extern const DistanceTable kingDistance;
extern const DistanceTable manhattanDistance;
