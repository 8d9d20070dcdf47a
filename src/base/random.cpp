/*
 * Advances one shared state per call, so equal seeds repeat the sequence.
 */
#include "base/random.h"

namespace {

uint32_t randomState = 1;

}  // namespace

void SeedRandom(uint32_t seed) { randomState = seed; }

int NextRandom() {
  randomState = randomState * 214013u + 2531011u;
  return int((randomState >> 16) & 0x7FFF);
}
