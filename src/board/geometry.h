// Board geometry computed once at start-up: ray walks, distances, square shades.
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

// For a piece of block b on origin o: NextSquare[b][o][o] is its first target, NextSquare[b][o][x]
// the target after an empty x, NextRay[b][o][x] the first square of the ray after x's; a value
// equal to o ends the walk. For pawns NextSquare chains the pushes and NextRay the captures.
extern uint8_t NextSquare[MOVEMENT_BLOCKS][64][64];
extern uint8_t NextRay[MOVEMENT_BLOCKS][64][64];

extern uint8_t kingDistance[64][64];
extern uint8_t manhattanDistance[64][64];

void BuildDistanceTables();
void BuildRayTables();
