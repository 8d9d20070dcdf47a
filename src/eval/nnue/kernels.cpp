// The plain kernels: portable C++, which the compiler turns into the vector instructions every
// 64-bit x86 processor has.
#include <cstdint>

#include "eval/nnue/network.h"

namespace {

// A move's few columns, their numbers known to the compiler so that it can keep the values in
// registers across them.
template <int ADDED, int REMOVED>
void UpdateWith(int16_t* out, const int16_t* in, const int16_t* const* added, const int16_t* const* removed) {
  for (int i = 0; i < NETWORK_HIDDEN; i++) {
    int16_t value = in[i];
    for (int a = 0; a < ADDED; a++) value = int16_t(value + added[a][i]);
    for (int r = 0; r < REMOVED; r++) value = int16_t(value - removed[r][i]);
    out[i] = value;
  }
}

void PlainUpdate(int16_t* out, const int16_t* in, const int16_t* const* added, int addedCount,
                 const int16_t* const* removed, int removedCount) {
  if (addedCount == 1 && removedCount == 1) return UpdateWith<1, 1>(out, in, added, removed);
  if (addedCount == 1 && removedCount == 2) return UpdateWith<1, 2>(out, in, added, removed);
  if (addedCount == 2 && removedCount == 2) return UpdateWith<2, 2>(out, in, added, removed);
  // A refresh, a pass: one column at a time.
  for (int i = 0; i < NETWORK_HIDDEN; i++) out[i] = in[i];
  for (int a = 0; a < addedCount; a++)
    for (int i = 0; i < NETWORK_HIDDEN; i++) out[i] = int16_t(out[i] + added[a][i]);
  for (int r = 0; r < removedCount; r++)
    for (int i = 0; i < NETWORK_HIDDEN; i++) out[i] = int16_t(out[i] - removed[r][i]);
}

inline int16_t Clipped(int16_t sum) { return sum < 0 ? 0 : sum > NETWORK_QA ? int16_t(NETWORK_QA) : sum; }

int64_t HalfSum(const int16_t* sums, const int16_t* weights) {
  int64_t total = 0;
  for (int i = 0; i < NETWORK_HIDDEN; i++) {
    const int v = Clipped(sums[i]);
    // At most 255² · 2^15 in size: the product fits 32 bits.
    total += v * v * weights[i];
  }
  return total;
}

// Output weights within ±128: v · w fits 16 bits, and the sum of 256 terms 32 (256 · 255 · 32640
// < 2^31): dot products of 16-bit values, which the compiler does in vector registers.
constexpr int SMALL_WEIGHT_BLOCK = 256;
static_assert(NETWORK_HIDDEN % SMALL_WEIGHT_BLOCK == 0);

int64_t SmallWeightHalfSum(const int16_t* sums, const int16_t* weights) {
  int64_t total = 0;
  for (int start = 0; start < NETWORK_HIDDEN; start += SMALL_WEIGHT_BLOCK) {
    int32_t block = 0;
    for (int i = start; i < start + SMALL_WEIGHT_BLOCK; i++) {
      const int16_t v = Clipped(sums[i]);
      const int16_t product = int16_t(v * weights[i]);
      block += int32_t(v) * product;
    }
    total += block;
  }
  return total;
}

int64_t PlainOutputSum(const int16_t* own, const int16_t* other, const Network& net) {
  if (net.smallOutWeights)
    return SmallWeightHalfSum(own, net.outWeights) + SmallWeightHalfSum(other, net.outWeights + NETWORK_HIDDEN);
  return HalfSum(own, net.outWeights) + HalfSum(other, net.outWeights + NETWORK_HIDDEN);
}

}  // namespace

const NetworkKernels PLAIN_KERNELS = {PlainUpdate, PlainOutputSum};

int NetworkOutput(const int16_t* own, const int16_t* other, const Network& net, const NetworkKernels& kernels) {
  const int64_t out = kernels.outputSum(own, other, net) / NETWORK_QA + net.outBias;
  const int64_t score = out * NETWORK_SCALE / (NETWORK_QA * NETWORK_QB);
  return score > NETWORK_SCORE_MAX ? NETWORK_SCORE_MAX : score < -NETWORK_SCORE_MAX ? -NETWORK_SCORE_MAX : int(score);
}
