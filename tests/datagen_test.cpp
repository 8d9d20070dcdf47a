// The training-data generator: its records decode to the positions it met, and a second run into
// the same folder appends, dropping a record that a kill cut short.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/attack.h"
#include "engine_process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The tests read a record by fixed offsets: bytes 0-7 hold the occupied squares, 8-23 a 4-bit code
// for each man, 24-25 the score, 26 the result, 27 the side to move, 28-29 a number checked
// against 16, and 31 the Chess960 mark.
constexpr size_t RECORD_BYTES = 32;

// Runs the tool through the shell so that its error output joins the pipe, and returns its exit
// code, or -1 on a time-out. `exec` puts the tool in the shell's place, so a kill on time-out
// reaches the tool itself. Arguments are wrapped in single quotes and must not contain one.
int RunDatagen(const std::vector<std::string>& arguments) {
  std::string command = std::string("exec '") + QEL_DATAGEN_BINARY + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  command += " 2>&1";
  EngineProcess tool = StartEngine({"-c", command}, "", "/bin/sh");
  // Drains the output to its end, or to 60 seconds without a full line, so the tool never blocks
  // on a full pipe.
  for (std::string line; ReadEngineLine(tool, line, 60000);) {}
  return WaitForExit(tool, 60000);
}

// A file that cannot be opened reads as empty, so callers have to check the size.
std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The FEN of a record's board and side to move, without castling rights or en passant square.
std::string RecordFen(const uint8_t* record) {
  static const char LETTERS[] = "PNBRQKpnbrqk";
  uint64_t occupied = 0;
  // Byte 0 holds squares 0 to 7, byte 1 squares 8 to 15; the shifts give the same result on a host
  // of either byte order.
  for (int i = 0; i < 8; i++) occupied |= uint64_t(record[i]) << (8 * i);
  char board[64];
  std::memset(board, 0, sizeof board);
  int count = 0;
  for (int square = 0; square < 64; square++)
    if (occupied >> square & 1) {
      // Codes follow the occupied squares in ascending order, two to a byte, low half first: the
      // fourth man (count 3) is in the high half of byte 9.
      const int code = (record[8 + count / 2] >> (4 * (count & 1))) & 15;
      board[square] = code < 12 ? LETTERS[code] : '?';
      count++;
    }
  std::string fen;
  // A FEN starts with the eighth rank, while square 0 is a1, hence the downward loop.
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const char piece = board[8 * rank + file];
      if (piece == 0) {
        empty++;
        continue;
      }
      if (empty > 0) fen += char('0' + empty);
      empty = 0;
      fen += piece;
    }
    if (empty > 0) fen += char('0' + empty);
    if (rank > 0) fen += '/';
  }
  return fen + (record[27] == 0 ? " w - - 0 1" : " b - - 0 1");
}

TEST(Datagen, RecordsHoldTheKeptPositionsAndASecondRunAppends) {
  TempDirectory directory;
  const std::string out = (directory.path / "data").string();
  const std::vector<std::string> run = {"--out", out, "--processes", "2", "--positions", "120", "--nodes", "400"};
  ASSERT_EQ(RunDatagen(run), 0);
  const fs::path first = fs::path(out) / "data-00.bin";
  const std::vector<uint8_t> bytes = ReadBytes(first);
  ASSERT_EQ(bytes.size() % RECORD_BYTES, 0u);
  // Two processes write two files, so the 120 positions are counted over both.
  const size_t records = bytes.size() / RECORD_BYTES + ReadBytes(fs::path(out) / "data-01.bin").size() / RECORD_BYTES;
  EXPECT_GE(records, 120u);

  for (size_t at = 0; at < bytes.size(); at += RECORD_BYTES) {
    const uint8_t* record = bytes.data() + at;
    const std::string fen = RecordFen(record);
    const int men = std::popcount(uint64_t(record[0]) | uint64_t(record[1]) << 8 | uint64_t(record[2]) << 16 |
                                  uint64_t(record[3]) << 24 | uint64_t(record[4]) << 32 | uint64_t(record[5]) << 40 |
                                  uint64_t(record[6]) << 48 | uint64_t(record[7]) << 56);
    const char* reason = nullptr;
    // The assertion ends the test before a FEN that does not fit reaches LoadFen.
    ASSERT_TRUE(FenFitsBoard(fen.c_str(), &reason)) << fen << ": " << reason;
    LoadFen(fen.c_str());
    // Kept positions are never in check, and the side that has moved cannot be either.
    EXPECT_FALSE(IsInCheck(pos.rootSide)) << fen;
    EXPECT_FALSE(IsInCheck(pos.rootSide ^ 1)) << fen;
    // There is room for 32 codes; those beyond the last man must be zero. With 30 men, that is
    // both halves of byte 23.
    for (int nibble = men; nibble < 32; nibble++) EXPECT_EQ((record[8 + nibble / 2] >> (4 * (nibble & 1))) & 15, 0);
    // The cast brings back the sign: bytes FF FF give 65535, which becomes -1.
    const int16_t score = int16_t(record[24] | record[25] << 8);
    EXPECT_LT(score, 20000);
    EXPECT_GT(score, -20000);
    const int8_t result = int8_t(record[26]);
    EXPECT_TRUE(result >= -1 && result <= 1) << int(result);
    EXPECT_GE(record[28] | record[29] << 8, 16) << "a position of the first plies";
    EXPECT_EQ(record[31], 0);
  }

  // A record cut short (a kill during a write) goes; the whole ones stay and the new ones follow.
  {
    // Five stray bytes leave the size off a multiple of 32. The inner block closes the stream, so
    // they are in the file before the tool starts again.
    std::ofstream torn(first, std::ios::binary | std::ios::app);
    torn.write("\x01\x02\x03\x04\x05", 5);
  }
  ASSERT_EQ(RunDatagen(run), 0);
  const std::vector<uint8_t> again = ReadBytes(first);
  ASSERT_EQ(again.size() % RECORD_BYTES, 0u);
  // This must come before the comparison below, which would read past the end of a shorter file.
  ASSERT_GT(again.size(), bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin()));
}

TEST(Datagen, Chess960StartsAreMarked) {
  TempDirectory directory;
  const std::string out = (directory.path / "data").string();
  ASSERT_EQ(RunDatagen({"--out", out, "--positions", "30", "--nodes", "300", "--chess960"}), 0);
  const std::vector<uint8_t> bytes = ReadBytes(fs::path(out) / "data-00.bin");
  ASSERT_GE(bytes.size(), 30 * RECORD_BYTES);
  for (size_t at = 0; at < bytes.size(); at += RECORD_BYTES) EXPECT_EQ(bytes[at + 31], 1);
}

// The cases are no arguments at all, an option without its value, a count of zero, and a number
// with a letter after it. Each must end with exit code 2, which a crash or a time-out would not
// give.
TEST(Datagen, RefusesBadArguments) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"--out"}, {"--out", "/tmp/x", "--processes", "0"}, {"--out", "/tmp/x", "--nodes", "12z"}})
    EXPECT_EQ(RunDatagen(arguments), 2);
}

}  // namespace
