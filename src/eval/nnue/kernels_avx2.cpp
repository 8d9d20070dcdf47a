// The AVX2 kernels, compiled for AVX2 function by function: the rest of the program runs on every
// 64-bit x86 processor, and these only where ProcessorHasAvx2 says so.
#include <immintrin.h>

#include <cstdint>

#include "eval/nnue/network.h"

// Helpers need the attribute as well as the kernels: the compiler refuses to inline AVX2
// intrinsics into a function not compiled for that target.
#define QEL_AVX2 __attribute__((target("avx2")))

namespace {

constexpr int LANES16 = 16;  // int16 values in a 256-bit register
// The loops step a whole register at a time and have no tail for leftover neurons.
static_assert(NETWORK_HIDDEN % LANES16 == 0);

QEL_AVX2 inline __m256i Load(const int16_t* values) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
}

// A move's few columns, their numbers known to the compiler.
template <int ADDED, int REMOVED>
QEL_AVX2 void UpdateWith(int16_t* out, const int16_t* in, const int16_t* const* added, const int16_t* const* removed) {
  // Each block is loaded once, changed in the register and stored once. The 16-bit additions wrap
  // just as the plain kernel's casts do, so both give the same sums.
  for (int i = 0; i < NETWORK_HIDDEN; i += LANES16) {
    __m256i value = Load(in + i);
    for (int a = 0; a < ADDED; a++) value = _mm256_add_epi16(value, Load(added[a] + i));
    for (int r = 0; r < REMOVED; r++) value = _mm256_sub_epi16(value, Load(removed[r] + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), value);
  }
}

QEL_AVX2 void Avx2Update(int16_t* out, const int16_t* in, const int16_t* const* added, int addedCount,
                         const int16_t* const* removed, int removedCount) {
  // The shapes moves produce: one piece moved or promoted, the same with a capture, and castling.
  if (addedCount == 1 && removedCount == 1) return UpdateWith<1, 1>(out, in, added, removed);
  if (addedCount == 1 && removedCount == 2) return UpdateWith<1, 2>(out, in, added, removed);
  if (addedCount == 2 && removedCount == 2) return UpdateWith<2, 2>(out, in, added, removed);
  // Any other counts, such as a refresh with a column per piece or a pass with none, which simply
  // copies the sums. With a count of 0 the column list is not read and may be null.
  for (int i = 0; i < NETWORK_HIDDEN; i += LANES16) {
    __m256i value = Load(in + i);
    for (int a = 0; a < addedCount; a++) value = _mm256_add_epi16(value, Load(added[a] + i));
    for (int r = 0; r < removedCount; r++) value = _mm256_sub_epi16(value, Load(removed[r] + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), value);
  }
}

QEL_AVX2 inline __m256i Clipped(const int16_t* sums) {
  const __m256i value = Load(sums);
  // The comparisons are signed, so -5 becomes 0 and 300 becomes 255.
  return _mm256_min_epi16(_mm256_max_epi16(value, _mm256_setzero_si256()), _mm256_set1_epi16(NETWORK_QA));
}

// Adds the lanes in 64 bits, since eight totals that each fit 32 bits may not fit together.
QEL_AVX2 int64_t LaneTotal32(__m256i lanes) {
  alignas(32) int32_t values[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(values), lanes);
  int64_t total = 0;
  for (const int32_t value : values) total += value;
  return total;
}

QEL_AVX2 int64_t LaneTotal64(__m256i lanes) {
  alignas(32) int64_t values[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(values), lanes);
  return values[0] + values[1] + values[2] + values[3];
}

// Output weights within ±128: v · w fits 16 bits, and v · (v · w) summed in pairs fits 32, up to
// 128 pairs a lane (255 · 32640 · 2 · 128 < 2^31), so up to 1024 neurons a perspective.
static_assert(2 * NETWORK_HIDDEN <= 8 * 2 * 128);
QEL_AVX2 int64_t SmallWeightSum(const int16_t* own, const int16_t* other, const Network& net) {
  __m256i total = _mm256_setzero_si256();
  for (int half = 0; half < 2; half++) {
    const int16_t* sums = half == 0 ? own : other;
    // The first NETWORK_HIDDEN output weights belong to the side to move, the next to its
    // opponent, so swapping own and other changes the score.
    const int16_t* weights = net.outWeights + half * NETWORK_HIDDEN;
    for (int i = 0; i < NETWORK_HIDDEN; i += LANES16) {
      const __m256i v = Clipped(sums + i);
      const __m256i w = Load(weights + i);
      // The low 16 bits of v · w are the whole product here; madd then multiplies by v again and
      // adds neighbours into 32-bit lanes. With v = 255 and w = -128 that is -32640, then
      // -8323200, and -16646400 for the pair. A lane takes 32 such pairs, about -533 million at
      // the extreme.
      total = _mm256_add_epi32(total, _mm256_madd_epi16(_mm256_mullo_epi16(v, w), v));
    }
  }
  return LaneTotal32(total);
}

// Any weights: v² · w in 32-bit lanes (at most 255² · 2^15), summed in 64-bit ones.
QEL_AVX2 int64_t WideSum(const int16_t* own, const int16_t* other, const Network& net) {
  __m256i total = _mm256_setzero_si256();
  for (int half = 0; half < 2; half++) {
    const int16_t* sums = half == 0 ? own : other;
    const int16_t* weights = net.outWeights + half * NETWORK_HIDDEN;
    for (int i = 0; i < NETWORK_HIDDEN; i += LANES16) {
      const __m256i v = Clipped(sums + i);
      const __m256i w = Load(weights + i);
      for (int part = 0; part < 2; part++) {
        // Sixteen values widened to 32 bits need two registers, so each half is handled in turn.
        const __m128i v8 = part == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
        const __m128i w8 = part == 0 ? _mm256_castsi256_si128(w) : _mm256_extracti128_si256(w, 1);
        const __m256i v32 = _mm256_cvtepi16_epi32(v8);
        // Squaring first gives at most 65025, and times 32768 that is 2130739200, just below 2^31.
        const __m256i terms = _mm256_mullo_epi32(_mm256_mullo_epi32(v32, v32), _mm256_cvtepi16_epi32(w8));
        // Two terms of that size would already overflow a 32-bit lane, so each is widened before
        // it is added.
        total = _mm256_add_epi64(total, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(terms)));
        total = _mm256_add_epi64(total, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(terms, 1)));
      }
    }
  }
  return LaneTotal64(total);
}

QEL_AVX2 int64_t Avx2OutputSum(const int16_t* own, const int16_t* other, const Network& net) {
  // The narrow sum is exact only while the weights keep within the small range; there both paths
  // give the same total, and the narrow one handles twice as many values per step.
  return net.smallOutWeights ? SmallWeightSum(own, other, net) : WideSum(own, other, net);
}

}  // namespace

bool ProcessorHasAvx2() {
  // Fills in the processor data that the next call reads; repeating it does no harm.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Filled by position: the update first, then the output sum, as in PLAIN_KERNELS.
const NetworkKernels AVX2_KERNELS = {Avx2Update, Avx2OutputSum};
