// The material key of a side: the sum of its pieces' units, one field per kind, kept by every
// change of the position. Promotions can carry a count into the next field, and a fourth queen
// past the twelve bits, so the queen and piece tests read the whole key.
#pragma once
#include <cstdint>

#include "board/geometry.h"
#include "board/types.h"

constexpr uint32_t PAWN_UNIT = 0x001;
constexpr uint32_t PAWN_FIELD = 0x00F;
constexpr int KNIGHT_SHIFT = 4;
constexpr uint32_t ONE_KNIGHT = 1u << KNIGHT_SHIFT;
constexpr uint32_t TWO_KNIGHTS = 2u << KNIGHT_SHIFT;
constexpr uint32_t KNIGHT_FIELD = 3u << KNIGHT_SHIFT;
// A bishop counts by the shade of its square, one bit each.
constexpr int DARK_BISHOP_SHIFT = 6;
constexpr int LIGHT_BISHOP_SHIFT = 7;
constexpr uint32_t DARK_BISHOP = 1u << DARK_BISHOP_SHIFT;
constexpr uint32_t LIGHT_BISHOP = 1u << LIGHT_BISHOP_SHIFT;
constexpr uint32_t BISHOP_FIELD = DARK_BISHOP | LIGHT_BISHOP;
constexpr int ROOK_SHIFT = 8;
constexpr uint32_t ONE_ROOK = 1u << ROOK_SHIFT;
constexpr uint32_t TWO_ROOKS = 2u << ROOK_SHIFT;
constexpr uint32_t ROOK_FIELD = 3u << ROOK_SHIFT;
constexpr int QUEEN_SHIFT = 10;
constexpr uint32_t QUEEN_UNIT = 1u << QUEEN_SHIFT;
constexpr uint32_t QUEEN_FIELD = 3u << QUEEN_SHIFT;
constexpr uint32_t PIECE_PART = KNIGHT_FIELD | BISHOP_FIELD | ROOK_FIELD | QUEEN_FIELD;  // without the pawns
// Keys of up to three queens, the ones the material tables hold.
constexpr int MATERIAL_KEYS = 1 << 12;

// The unit of a piece; a bishop's depends on the shade of its square (a1 is dark).
inline uint32_t MaterialUnit(int piece, int square) {
  static constexpr uint32_t UNITS[7] = {0, PAWN_UNIT, ONE_KNIGHT, 0, ONE_ROOK, QUEEN_UNIT, 0};
  if (piece == BISHOP) return squareShade[square] ? DARK_BISHOP : LIGHT_BISHOP;
  return UNITS[piece];
}

inline bool KeyHasQueen(uint32_t key) { return key >= QUEEN_UNIT; }
// The key without its pawns; 0 when the side has nothing but pawns and its king.
inline uint32_t PiecesOf(uint32_t key) { return key & ~PAWN_FIELD; }
inline int PawnsOf(uint32_t key) { return int(key & PAWN_FIELD); }
inline int KnightsOf(uint32_t key) { return int((key & KNIGHT_FIELD) >> KNIGHT_SHIFT); }
inline int BishopsOf(uint32_t key) {
  return int((key >> DARK_BISHOP_SHIFT) & 1) + int((key >> LIGHT_BISHOP_SHIFT) & 1);
}
inline int RooksOf(uint32_t key) { return int((key & ROOK_FIELD) >> ROOK_SHIFT); }
inline int QueensOf(uint32_t key) { return int(key >> QUEEN_SHIFT); }
