// The plain kernels: portable C++, which the compiler turns into the vector instructions every
// 64-bit x86 processor has.
#include <cstdint>

#include "eval/nnue/network.h"

namespace {

void PlainUpdate(int16_t* out, const int16_t* in, const int16_t* const* added, int addedCount,
                 const int16_t* const* removed, int removedCount) {
  for (int i = 0; i < NETWORK_HIDDEN; i++) {
    int16_t value = in[i];
    for (int a = 0; a < addedCount; a++) value = int16_t(value + added[a][i]);
    for (int r = 0; r < removedCount; r++) value = int16_t(value - removed[r][i]);
    out[i] = value;
  }
}

int64_t HalfSum(const int16_t* sums, const int16_t* weights) {
  int64_t total = 0;
  for (int i = 0; i < NETWORK_HIDDEN; i++) {
    const int v = sums[i] < 0 ? 0 : sums[i] > NETWORK_QA ? NETWORK_QA : sums[i];
    // At most 255² · 2^15 in size: the product fits 32 bits.
    total += v * v * weights[i];
  }
  return total;
}

int64_t PlainOutputSum(const int16_t* own, const int16_t* other, const Network& net) {
  return HalfSum(own, net.outWeights) + HalfSum(other, net.outWeights + NETWORK_HIDDEN);
}

}  // namespace

const NetworkKernels PLAIN_KERNELS = {PlainUpdate, PlainOutputSum};

int NetworkOutput(const int16_t* own, const int16_t* other, const Network& net, const NetworkKernels& kernels) {
  const int64_t out = kernels.outputSum(own, other, net) / NETWORK_QA + net.outBias;
  const int64_t score = out * NETWORK_SCALE / (NETWORK_QA * NETWORK_QB);
  return score > NETWORK_SCORE_MAX ? NETWORK_SCORE_MAX : score < -NETWORK_SCORE_MAX ? -NETWORK_SCORE_MAX : int(score);
}
