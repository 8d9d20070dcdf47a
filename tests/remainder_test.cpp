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
    const Remainder by = RemainderBy(divisor);
    for (const uint32_t value : values) EXPECT_EQ(RemainderOf(value, by), value % divisor) << value << " % " << divisor;
    for (uint32_t value = 12345, i = 0; i < 1000; i++, value = value * 2654435761u + 1)
      ASSERT_EQ(RemainderOf(value, by), value % divisor) << value << " % " << divisor;
  }
}

}  // namespace
