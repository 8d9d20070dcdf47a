// Table indexes by multiplication against the division they replace.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/remainder.h"

namespace {

// At the edges of both words and for the table sizes of the smallest and largest Hash settings.
TEST(Remainder, EqualsTheDivisionsRemainder) {
  const uint32_t divisors[] = {1, 2, 3, 1455, 3639, 5965232, 14913080, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
  const uint32_t values[] = {0, 1, 1454, 1455, 1456, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  for (const uint32_t divisor : divisors) {
    Remainder by{};
    for (const uint32_t value : values)
      EXPECT_EQ(RemainderOf(value, divisor, by), value % divisor) << value << " % " << divisor;
    for (uint32_t value = 12345, i = 0; i < 1000; i++, value = value * 2654435761u + 1)
      ASSERT_EQ(RemainderOf(value, divisor, by), value % divisor) << value << " % " << divisor;
  }
}

// A divisor that changes (a new Hash size) takes a new multiplier.
TEST(Remainder, FollowsAChangedDivisor) {
  Remainder by{};
  EXPECT_EQ(RemainderOf(100000, 1455, by), 100000u % 1455);
  EXPECT_EQ(RemainderOf(100000, 3639, by), 100000u % 3639);
  EXPECT_EQ(RemainderOf(100000, 1455, by), 100000u % 1455);
}

}  // namespace
