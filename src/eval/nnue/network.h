// Modern's network: its weights, the one in use, and its score of a pair of first-layer sums
// (the formula is in reader.h, beside the file format).
#pragma once
#include <cstdint>

#include "eval/nnue/features.h"

// A network's score stays below the tablebase wins and the mates.
constexpr int NETWORK_SCORE_MAX = 20000;

struct Network {
  alignas(64) int16_t ftWeights[NETWORK_INPUTS * NETWORK_HIDDEN];  // feature-major: one column per input
  alignas(64) int16_t ftBias[NETWORK_HIDDEN];
  alignas(64) int16_t outWeights[2 * NETWORK_HIDDEN];  // the side to move's half first
  int16_t outBias;
  // Every output weight within ±128: the fast path then sums in 32-bit lanes without overflow.
  bool smallOutWeights;
};

// The inner loops, plain or with the processor's wider instructions; both give the same integers.
struct NetworkKernels {
  // out = in + the added columns - the removed ones, NETWORK_HIDDEN values in int16 arithmetic.
  void (*update)(int16_t* out, const int16_t* in, const int16_t* const* added, int addedCount,
                 const int16_t* const* removed, int removedCount);
  // The exact sum of reader.h's formula, before its divisions.
  int64_t (*outputSum)(const int16_t* own, const int16_t* other, const Network& net);
};

extern const NetworkKernels PLAIN_KERNELS;
// Whether this processor (and its system) runs AVX2 code, and the kernels that use it; call them
// only where it does.
bool ProcessorHasAvx2();
extern const NetworkKernels AVX2_KERNELS;

// The score of reader.h's formula from a pair of sums, with the kernels given.
int NetworkOutput(const int16_t* own, const int16_t* other, const Network& net, const NetworkKernels& kernels);

// The network Modern evaluates with, when `active`.
struct NetworkInUse {
  bool active = false;
  bool builtIn = true;  // the one built into the program (none while `active` is false)
  const NetworkKernels* kernels = &PLAIN_KERNELS;
  int64_t fileBytes = 0;  // of the file or the built-in image it was read from
};
extern Network network;
extern NetworkInUse networkInUse;

// The built-in network, unless a network was chosen already; the start-up preparation calls it.
void PrepareNetwork();
// The built-in network in use again (or none, when the program has none). This and a load choose
// the kernels for the processor.
void UseBuiltInNetwork();
bool HasBuiltInNetwork();

struct NetworkLoad {
  bool loaded;
  int64_t bytes;
  char why[200];  // when refused
};
// Reads a network file for Modern. Refused (missing, cut, longer than its header says, another
// format, other sizes, a wrong checksum), the built-in network is in use again.
NetworkLoad LoadNetworkFile(const char* path);
