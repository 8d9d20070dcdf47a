// The network's inputs: one per piece of a colour and kind on a square, seen from each side.
#pragma once
#include <cstdint>

#include "board/types.h"

constexpr int NETWORK_INPUTS = 768;
constexpr int NETWORK_HIDDEN = 256;  // first-layer neurons per perspective
constexpr int NETWORK_QA = 255;      // the first layer's scale, and the activation's ceiling
constexpr int NETWORK_QB = 64;       // the output layer's scale
constexpr int NETWORK_SCALE = 400;   // centipawns per unit of output

// The input of a piece for perspective `viewer` (WHITE or BLACK): the viewer's own pieces first,
// each kind a block of 64 squares, the board flipped for black. `piece` is the engine's code
// (PAWN .. KING); its squares (a1 = 0 ... h8 = 63) are the file's.
constexpr int FeatureIndex(int viewer, int colour, int piece, int square) {
  return (colour == viewer ? 0 : 384) + 64 * (piece - PAWN) + (viewer == WHITE ? square : square ^ 56);
}
