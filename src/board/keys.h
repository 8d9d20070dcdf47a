// Zobrist keys of the placement.
#pragma once
#include <array>
#include <cstdint>

#include "board/position.h"

// Pair (index word, lock word) for colour c, piece p, square s at entry (c * 7 + p) * 64 + s.
extern const std::array<HashKey, 896> keyTable;

inline const HashKey& PieceKey(int colour, int piece, int square) {
  return keyTable[(colour * 7 + piece) * 64 + square];
}

// XORs the pair of (colour, piece, square) into the position's key for each square that is >= 0.
inline void ToggleKey(int piece, int colour, int squareA, int squareB) {
  if (squareA >= 0) {
    const HashKey& key = PieceKey(colour, piece, squareA);
    pos.hashKey.index ^= key.index;
    pos.hashKey.lock ^= key.lock;
  }
  if (squareB >= 0) {
    const HashKey& key = PieceKey(colour, piece, squareB);
    pos.hashKey.index ^= key.index;
    pos.hashKey.lock ^= key.lock;
  }
}
