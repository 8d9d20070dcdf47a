// Zobrist keys of the placement.
#pragma once
#include <array>
#include <cstdint>

#include "board/position.h"

// Pair (index word, lock word) for colour c, piece p, square s at entry (c * 7 + p) * 64 + s.
extern const std::array<HashKey, 896> keyTable;

// In unsigned arithmetic (every argument is at least 0): the index then needs no sign extension.
inline const HashKey& PieceKey(int colour, int piece, int square) {
  return keyTable[(unsigned(colour) * 7 + unsigned(piece)) * 64 + unsigned(square)];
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
