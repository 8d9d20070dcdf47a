// The network file (.nnue), little-endian:
//
//   bytes 0-7   the format word "QELNNUE1"
//   uint32      inputs (768), hidden (256), qa (255), qb (64), scale (400)
//   uint32      payloadBytes: the bytes after the header
//   uint32      checksum: FNV-1a, 32 bits, over the payload
//   payload     int16 ftWeights[768][hidden] (all hidden weights of input 0, then of input 1, ...),
//               int16 ftBias[hidden], int16 outWeights[2 * hidden], int16 outBias
//
// A file is refused when it is short, longer than its payload says, has another format word,
// other sizes or constants than this build's, or a wrong checksum.
//
// The score, in integers (the trainer quantises to match), for the side to move's first-layer sums
// `own` and the other side's `other` (each the bias plus the weight columns of the inputs present,
// in int16 arithmetic):
//
//   v(a)  = min(max(a, 0), QA)
//   sum   = Σ_i v(own[i])² · outWeights[i] + Σ_i v(other[i])² · outWeights[hidden + i]   exact, 64 bits
//   out   = sum / QA + outBias                   C++ division: truncated towards zero
//   score = out · SCALE / (QA · QB)              truncated towards zero, in centipawns for the side to move
//
// then held within ±NETWORK_SCORE_MAX. A first-layer weight or bias w stands for w / QA, an output
// weight for w / QB, the output bias for outBias / (QA · QB).
#pragma once
#include <cstdint>

#include "eval/nnue/network.h"

constexpr int NETWORK_HEADER_BYTES = 36;
constexpr int64_t NETWORK_PAYLOAD_BYTES =
    2 * (int64_t(NETWORK_INPUTS) * NETWORK_HIDDEN + NETWORK_HIDDEN + 2 * NETWORK_HIDDEN + 1);
constexpr int64_t NETWORK_FILE_BYTES = NETWORK_HEADER_BYTES + NETWORK_PAYLOAD_BYTES;

uint32_t NetworkChecksum(const uint8_t* bytes, int64_t length);

// Reads the image of a network file into `net`: true when it passes every check; false with `net`
// untouched and the reason in `why`.
bool ReadNetworkImage(const uint8_t* bytes, int64_t length, Network& net, char* why, int capacity);

// The file image of a network, NETWORK_FILE_BYTES long (for the tests and the tools).
void WriteNetworkImage(const Network& net, uint8_t* bytes);
