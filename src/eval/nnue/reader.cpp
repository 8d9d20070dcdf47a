/*
 * Turns the bytes of a network file into a Network and back. Reading runs from the cheapest check
 * to the dearest: length, format word, shape, payload size, exact length, then the checksum over
 * the payload. Only after the last of them is the Network written, so a refusal leaves the
 * previous weights whole. Writing lays out the same fields in the same order, so the two functions
 * must change together.
 */
#include "eval/nnue/reader.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr char FORMAT_WORD[9] = "QELNNUE1";
constexpr uint32_t FNV_OFFSET_BASIS = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;

// The header's words after the format word, in file order.
enum HeaderWord { INPUTS_WORD, HIDDEN_WORD, QA_WORD, QB_WORD, SCALE_WORD, PAYLOAD_WORD, CHECKSUM_WORD };
constexpr int HEADER_WORDS = 7;
// Indexed by HeaderWord, like BUILD_SHAPE below: both must keep the order from INPUTS_WORD to
// SCALE_WORD.
const char* const SHAPE_NAMES[] = {"inputs", "hidden", "qa", "qb", "scale"};
constexpr uint32_t BUILD_SHAPE[] = {NETWORK_INPUTS, NETWORK_HIDDEN, NETWORK_QA, NETWORK_QB, NETWORK_SCALE};

// Built from single bytes, so neither the host's byte order nor the alignment of `at` matters.
// Each byte is widened before its shift, which keeps a high top byte out of the sign bit of an
// int.
uint32_t Word32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void PutWord32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; i++) at[i] = uint8_t(value >> (8 * i));
}

// Reads `count` int16 values, moving `at` past them.
void ReadInt16s(const uint8_t*& at, int16_t* values, int count) {
  // The low byte comes first: FE FF makes 0xFFFE, which becomes -2.
  for (int i = 0; i < count; i++, at += 2) values[i] = int16_t(uint16_t(at[0] | at[1] << 8));
}

void WriteInt16s(uint8_t*& at, const int16_t* values, int count) {
  for (int i = 0; i < count; i++, at += 2) {
    const uint16_t value = uint16_t(values[i]);
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
  }
}

// Always returns false, so that a check can fill `why` and fail in one return statement. The
// attribute lets the compiler match the arguments to the format.
bool Refuse(char* why, int capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool Refuse(char* why, int capacity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(why, size_t(capacity), format, arguments);
  va_end(arguments);
  return false;
}

// A format word shown as text: its printable characters, the others as '?'.
void ShowWord(const uint8_t* bytes, char (&text)[9]) {
  for (int i = 0; i < 8; i++) text[i] = bytes[i] >= 32 && bytes[i] < 127 ? char(bytes[i]) : '?';
  text[8] = '\0';
}

}  // namespace

uint32_t NetworkChecksum(const uint8_t* bytes, int64_t length) {
  uint32_t hash = FNV_OFFSET_BASIS;
  // The xor comes before the multiplication, which wraps modulo 2^32; no bytes at all give the
  // offset basis.
  for (int64_t i = 0; i < length; i++) hash = (hash ^ bytes[i]) * FNV_PRIME;
  return hash;
}

bool ReadNetworkImage(const uint8_t* bytes, int64_t length, Network& net, char* why, int capacity) {
  // Must come first: the format word and header reads below rely on these 36 bytes being there.
  if (length < NETWORK_HEADER_BYTES)
    return Refuse(why, capacity, "cut short: %" PRId64 " bytes, less than the %d of a header", length,
                  NETWORK_HEADER_BYTES);
  if (std::memcmp(bytes, FORMAT_WORD, 8) != 0) {
    char word[9];
    ShowWord(bytes, word);
    return Refuse(why, capacity, "format word \"%s\", not \"%s\"", word, FORMAT_WORD);
  }
  uint32_t header[HEADER_WORDS];
  // The last word, at index 6, starts at byte 32 and ends where the payload begins.
  for (int i = 0; i < HEADER_WORDS; i++) header[i] = Word32(bytes + 8 + 4 * i);
  for (int i = INPUTS_WORD; i <= SCALE_WORD; i++)
    if (header[i] != BUILD_SHAPE[i])
      return Refuse(why, capacity, "%s %" PRIu32 ", this engine's networks have %" PRIu32, SHAPE_NAMES[i], header[i],
                    BUILD_SHAPE[i]);
  // With 768 inputs and 256 hidden values this is 2 * (196608 + 256 + 512 + 1) = 394754 bytes.
  if (header[PAYLOAD_WORD] != NETWORK_PAYLOAD_BYTES)
    return Refuse(why, capacity, "payload of %" PRIu32 " bytes, this shape has %" PRId64, header[PAYLOAD_WORD],
                  NETWORK_PAYLOAD_BYTES);
  if (length < NETWORK_FILE_BYTES)
    return Refuse(why, capacity, "cut short: %" PRId64 " of %" PRId64 " bytes", length, NETWORK_FILE_BYTES);
  if (length > NETWORK_FILE_BYTES)
    return Refuse(why, capacity, "longer than the %" PRId64 " bytes its header gives", NETWORK_FILE_BYTES);
  const uint8_t* at = bytes + NETWORK_HEADER_BYTES;
  const uint32_t checksum = NetworkChecksum(at, NETWORK_PAYLOAD_BYTES);
  if (checksum != header[CHECKSUM_WORD])
    return Refuse(why, capacity, "checksum %08" PRIx32 " of the payload, the header says %08" PRIx32, checksum,
                  header[CHECKSUM_WORD]);
  // Each call moves `at` on to the next array, so the order of these calls is the file's layout.
  ReadInt16s(at, net.ftWeights, NETWORK_INPUTS * NETWORK_HIDDEN);
  ReadInt16s(at, net.ftBias, NETWORK_HIDDEN);
  ReadInt16s(at, net.outWeights, 2 * NETWORK_HIDDEN);
  ReadInt16s(at, &net.outBias, 1);
  // Derived here, not stored in the file: a single weight of 129 clears it, and the network still
  // loads.
  net.smallOutWeights = true;
  for (const int16_t weight : net.outWeights)
    if (weight < -128 || weight > 128) net.smallOutWeights = false;
  if (capacity > 0) why[0] = '\0';
  return true;
}

void WriteNetworkImage(const Network& net, uint8_t* bytes) {
  std::memcpy(bytes, FORMAT_WORD, 8);
  for (int i = INPUTS_WORD; i <= SCALE_WORD; i++) PutWord32(bytes + 8 + 4 * i, BUILD_SHAPE[i]);
  PutWord32(bytes + 8 + 4 * PAYLOAD_WORD, uint32_t(NETWORK_PAYLOAD_BYTES));
  uint8_t* at = bytes + NETWORK_HEADER_BYTES;
  WriteInt16s(at, net.ftWeights, NETWORK_INPUTS * NETWORK_HIDDEN);
  WriteInt16s(at, net.ftBias, NETWORK_HIDDEN);
  WriteInt16s(at, net.outWeights, 2 * NETWORK_HIDDEN);
  WriteInt16s(at, &net.outBias, 1);
  // Comes last because it covers the payload bytes written just above.
  PutWord32(bytes + 8 + 4 * CHECKSUM_WORD, NetworkChecksum(bytes + NETWORK_HEADER_BYTES, NETWORK_PAYLOAD_BYTES));
}
