// Remainders by a divisor that stays fixed for a long time (a table size), with two
// multiplications in place of a division: a division costs far more, and every table probe waits
// for one.
#pragma once
#include <cstdint>

struct Remainder {
  uint32_t divisor;
  uint64_t multiplier;  // 2^64 / divisor, rounded up
};

// Made once when the divisor is set; a divisor of 0 gives a Remainder that is never used.
inline Remainder RemainderBy(uint32_t divisor) {
  return Remainder{divisor, divisor == 0 ? 0 : ~uint64_t(0) / divisor + 1};
}

// value % by.divisor, exactly, for every 32-bit value and every divisor above 0.
inline uint32_t RemainderOf(uint32_t value, const Remainder& by) {
  const uint64_t fraction = by.multiplier * value;
  return uint32_t((static_cast<unsigned __int128>(fraction) * by.divisor) >> 64);
}
