// The per-piece terms of the full evaluation; they add to the record of fullEvaluation.
#pragma once
#include <cstdint>

// Fields of a MaterialKey. Promotions can carry a count into the next field, and a fourth queen
// past the twelve bits, so the queen and piece tests read the whole key.
constexpr uint32_t PAWN_FIELD = 0x00F;
constexpr uint32_t KNIGHT_FIELD = 0x030;
constexpr uint32_t ONE_KNIGHT = 0x010;
constexpr uint32_t TWO_KNIGHTS = 0x020;
constexpr uint32_t DARK_BISHOP = 0x040;
constexpr uint32_t LIGHT_BISHOP = 0x080;
constexpr uint32_t BISHOP_FIELD = 0x0C0;
constexpr uint32_t ONE_ROOK = 0x100;
constexpr uint32_t ROOK_FIELD = 0x300;
constexpr uint32_t QUEEN_UNIT = 0x400;

inline bool HasQueen(uint32_t key) { return key >= QUEEN_UNIT; }
// The key without its pawns; 0 when the side has nothing but pawns and its king.
inline uint32_t PiecesOf(uint32_t key) { return key & ~PAWN_FIELD; }
inline int PawnsOf(uint32_t key) { return int(key & PAWN_FIELD); }

// Takes what the terms of the full evaluation that follows share beside the attack maps: the pawns
// and kings of both sides.
void BeginEvaluation();
// Scores the pieces of `side` into fullEvaluation.terms[side] (its main and mobility
// accumulators, cleared beforehand, and the connected-rooks bonus) and into the shared counters.
void ScorePieces(int side, int sideToMove);
