// The layout check of Syzygy files against the sound tables of tests/fixtures/syzygy and copies of
// them cut short, padded, renamed or overwritten.
#include "tablebase/syzygylayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string TABLES = QEL_FIXTURE_DIR "/syzygy";

bool ReadFromString(void* file, uint64_t offset, void* buffer, size_t bytes) {
  const std::string& data = *static_cast<const std::string*>(file);
  if (offset > data.size() || bytes > data.size() - offset) return false;
  std::memcpy(buffer, data.data() + offset, bytes);
  return true;
}

SyzygyLayoutResult Check(const std::string& name, std::string& data) {
  return CheckSyzygyLayout(name.c_str(), TableFile{ReadFromString, &data, data.size()});
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TABLES)) names.push_back(entry.path().filename());
  return names;
}

std::string Contents(const std::string& name) {
  std::ifstream file(TABLES + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Bytes that no table holds, the same on every run.
void Overwrite(std::string& data, size_t from, size_t to) {
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (size_t i = from; i < to && i < data.size(); i++) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    data[i] = char(state);
  }
}

TEST(SyzygyLayout, SoundTablesPassAndTheirSizeIsTheImpliedOne) {
  ASSERT_EQ(FixtureNames().size(), 12u);
  for (const std::string& name : FixtureNames()) {
    SCOPED_TRACE(name);
    std::string data = Contents(name);
    const SyzygyLayoutResult result = Check(name, data);
    EXPECT_EQ(result.verdict, LAYOUT_SOUND);
    EXPECT_EQ(result.impliedBytes, data.size());
  }
}

// Cut by whole blocks (the size stays 16 past a multiple of 64, which the library's own test
// lets through), padded, cut into the head: never sound, and the implied size is the original's
// wherever the head is whole.
TEST(SyzygyLayout, ACutOrPaddedFileIsNotTheSizeItsHeadImplies) {
  for (const std::string& name : FixtureNames()) {
    const std::string original = Contents(name);
    struct Change {
      const char* what;
      size_t size;
      bool headWhole;
    };
    const Change changes[] = {
        {"one block less", original.size() - 64, true},
        {"half", (original.size() / 2) / 64 * 64 + 16, original.size() > 4096},
        {"one block more", original.size() + 64, true},
        {"into the head", 20, false},
    };
    for (const Change& change : changes) {
      if (change.size >= original.size() && change.size - original.size() != 64) continue;
      SCOPED_TRACE(name + ", " + change.what);
      std::string data = original;
      data.resize(change.size, '\0');
      const SyzygyLayoutResult result = Check(name, data);
      EXPECT_NE(result.verdict, LAYOUT_SOUND);
      if (change.headWhole) {
        EXPECT_EQ(result.verdict, LAYOUT_WRONG_SIZE);
        EXPECT_EQ(result.impliedBytes, original.size());
      }
    }
  }
}

// Damage of the same size: the pieces of the head, a file under another table's name, and
// garbage over the middle half of the files with many blocks there. Garbage in a block shows
// only where it decodes past the block's end, which a good part of damaged blocks do: a file
// of a few blocks (KRvK.rtbz has eight of 1 KB) may pass.
TEST(SyzygyLayout, DamageOfTheSameSizeIsFound) {
  for (const std::string& name : FixtureNames()) {
    SCOPED_TRACE(name);
    const std::string original = Contents(name);
    std::string pieces = original;
    pieces[6] = char(0x0F);
    EXPECT_EQ(Check(name, pieces).verdict, LAYOUT_DAMAGED);
    if (name == "KBNvK.rtbz" || name == "KBNvK.rtbw" || name == "KPvK.rtbw") {
      std::string middle = original;
      Overwrite(middle, middle.size() / 4, middle.size() * 3 / 4);
      EXPECT_EQ(Check(name, middle).verdict, LAYOUT_DAMAGED);
    }
  }
  std::string queen = Contents("KQvK.rtbw");
  EXPECT_EQ(Check("KRvK.rtbw", queen).verdict, LAYOUT_DAMAGED);
  EXPECT_EQ(Check("KQvK.rtbz", queen).verdict, LAYOUT_DAMAGED);
  EXPECT_EQ(Check("KQvK.txt", queen).verdict, LAYOUT_DAMAGED);
}

}  // namespace
