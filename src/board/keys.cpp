#include "board/keys.h"

namespace {

// A fixed SplitMix64 sequence: the same words in every process and every build, so shared tables
// and book files agree.
constexpr std::array<HashKey, 896> GenerateKeyTable() {
  std::array<HashKey, 896> table{};
  uint64_t state = 0x51E1C0DE2026ULL;
  for (HashKey& key : table) {
    state += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    key.index = uint32_t(z);
    key.lock = uint32_t(z >> 32);
  }
  return table;
}

}  // namespace

const std::array<HashKey, 896> keyTable = GenerateKeyTable();
