// Remainders by a divisor that stays fixed for a long time (a table size), with two
// multiplications in place of a division: a division costs far more, and every table probe waits
// for one.
#pragma once
#include <cstdint>

struct Remainder {
  uint32_t divisor;     // 0 until first used
  uint64_t multiplier;  // 2^64 / divisor, rounded up
};

// value % divisor, exactly, for every 32-bit value and every divisor above 0; `by` keeps the
// multiplier of the last divisor and is made again when the divisor changes.
inline uint32_t RemainderOf(uint32_t value, uint32_t divisor, Remainder& by) {
  if (by.divisor != divisor) by = Remainder{divisor, ~uint64_t(0) / divisor + 1};
  const uint64_t fraction = by.multiplier * value;
  return uint32_t((static_cast<unsigned __int128>(fraction) * divisor) >> 64);
}
