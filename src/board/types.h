// Squares, colours, pieces and the move code shared by every part of the engine.
#pragma once
#include <cstdint>

// a1 = 0 ... h8 = 63; up is +8.
constexpr int FileOf(int square) { return square & 7; }
constexpr int RankOf(int square) { return square >> 3; }

enum Colour : int { WHITE = 0, BLACK = 1, NO_COLOUR = 2 };
enum PieceKind : int { NO_PIECE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };

// Worth by piece code, for the capture order and the material tables.
inline constexpr int pieceValue[7] = {0, 90, 360, 372, 579, 1200, 10000};

enum NamedSquare : int {
  A1 = 0,
  B1 = 1,
  C1 = 2,
  D1 = 3,
  E1 = 4,
  F1 = 5,
  G1 = 6,
  H1 = 7,
  A8 = 56,
  B8 = 57,
  C8 = 58,
  D8 = 59,
  E8 = 60,
  F8 = 61,
  G8 = 62,
  H8 = 63
};

// Destination in bits 0-5, origin in bits 6-11, type from bit 16.
using Move = uint32_t;

enum MoveType : int {
  ORDINARY_MOVE = 0,
  CASTLE_KING_SIDE_TYPE = 1,
  CASTLE_QUEEN_SIDE_TYPE = 2,
  DOUBLE_STEP = 3,
  PROMOTE_QUEEN = 4,
  PROMOTE_KNIGHT = 5,
  PROMOTE_BISHOP = 6,
  PROMOTE_ROOK = 7,
  CAPTURE_PROMOTE_QUEEN = 8,
  CAPTURE_PROMOTE_KNIGHT = 9,
  CAPTURE_PROMOTE_BISHOP = 10,
  CAPTURE_PROMOTE_ROOK = 11,
  EN_PASSANT = 12,
  CAPTURE = 13
};

constexpr Move NO_MOVE = 0;
constexpr Move CASTLE_KING_SIDE = 0x10019;
constexpr Move CASTLE_QUEEN_SIDE = 0x20017;
// Codes from here up capture or promote; below are the quiet moves.
constexpr Move FIRST_LOUD_MOVE = 0x40000;
// Written into the game history for a null move; never generated.
constexpr Move NULL_MOVE_CODE = 13;

constexpr int MoveTo(Move move) { return move & 63; }
constexpr int MoveFrom(Move move) { return (move >> 6) & 63; }
constexpr int MoveTypeOf(Move move) { return move >> 16; }
constexpr Move MakeMoveCode(int type, int from, int to) { return (Move(type) << 16) | Move(from << 6) | Move(to); }

struct MoveEntry {
  Move move;
  int32_t score;
};

// Ends every generated list.
constexpr int32_t SENTINEL_SCORE = -100000000;
// Room one list needs: 16 pieces of at most 27 targets, castling, en passant, the sentinel.
constexpr int MAX_LIST_ENTRIES = 16 * 27 + 2 + 2 + 1;
