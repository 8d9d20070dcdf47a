#include "tablebase/syzygylayout.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr size_t HEAD_MAX = size_t(1) << 18;  // a 7-man table's head needs about 100 KB
constexpr int MEN_MAX = 7;
constexpr int CODES = 16;     // piece codes: 1-6 the first colour's pawn to king, 9-14 the second's
constexpr int PARTS_MAX = 8;  // four pawn files, each for both sides to move
constexpr int SYMBOLS_MAX = 4096;
constexpr int CODE_LENGTH_MAX = 32;
constexpr int SYMBOL_LENGTH_MAX = 255;  // the library keeps a symbol's length in a byte
constexpr int WDL_VALUE_MAX = 4;
constexpr uint64_t CHECKSUM_BYTES = 16;  // after the last block
constexpr uint64_t FULL_INDEX_CHECK_BYTES = uint64_t(8) << 20;
constexpr uint64_t SAMPLED_INDEX_ENTRIES = 256;
constexpr uint64_t FULL_BLOCK_CHECK_BYTES = uint64_t(16) << 20;
constexpr uint64_t SAMPLED_BLOCKS = 64;
constexpr int CHECKED_BLOCK_SIZE_MAX = 16;  // blocks of up to 64 KB are decoded
constexpr uint64_t BLOCKS_BETWEEN_ENTRIES_MAX = uint64_t(1) << 20;
constexpr uint32_t WDL_MAGIC = 0x5D23E871;
constexpr uint32_t DTZ_MAGIC = 0xA50C66D7;

// The squares a leading pawn of each file group can stand on, twisted as the tables order them.
constexpr unsigned char PAWN_TWIST[64] = {0,  0,  0,  0, 0, 0,  0,  0,  47, 35, 23, 11, 10, 22, 34, 46,
                                          45, 33, 21, 9, 8, 20, 32, 44, 43, 31, 19, 7,  6,  18, 30, 42,
                                          41, 29, 17, 5, 4, 16, 28, 40, 39, 27, 15, 3,  2,  14, 26, 38,
                                          37, 25, 13, 1, 0, 12, 24, 36, 0,  0,  0,  0,  0,  0,  0,  0};

unsigned char head[HEAD_MAX];

// The head as read, and whether a number was looked for past it.
struct HeadReader {
  size_t length;
  uint64_t fileBytes;
  bool failed;
  bool pastFile;  // the file ends before what the head describes
};

unsigned Byte(HeadReader& reader, uint64_t at) {
  if (at < reader.length) return head[at];
  reader.failed = true;
  if (at >= reader.fileBytes) reader.pastFile = true;
  return 0;
}

unsigned Word16(HeadReader& reader, uint64_t at) { return Byte(reader, at) | Byte(reader, at + 1) << 8; }

uint32_t Word32(HeadReader& reader, uint64_t at) {
  return uint32_t(Word16(reader, at)) | uint32_t(Word16(reader, at + 2)) << 16;
}

struct Material {
  int count[CODES];
  int men;
  bool pawns;
  bool twoUnique;    // only the kings are alone of their kind: they lead the encoding
  int leadingPawns;  // the colour with fewer pawns (but some) leads
  int otherPawns;
  int leadingPawnCode;
};

bool ReadMaterial(const char* name, Material& material) {
  static const char LETTERS[] = "PNBRQK";
  material = Material{};
  int colour = 0;
  const char* c = name;
  for (; *c && *c != '.'; c++) {
    if (*c == 'v' && colour == 0) {
      colour = 8;
      continue;
    }
    const char* letter = std::strchr(LETTERS, *c);
    if (letter == nullptr || *c == '\0' || material.men == MEN_MAX) return false;
    material.count[int(letter - LETTERS) + 1 + colour]++;
    material.men++;
  }
  if (colour == 0 || material.count[6] != 1 || material.count[14] != 1) return false;
  int unique = 0;
  for (int code = 0; code < CODES; code++) unique += material.count[code] == 1;
  material.twoUnique = unique == 2;
  material.pawns = material.count[1] + material.count[9] > 0;
  material.leadingPawns = material.count[1];
  material.otherPawns = material.count[9];
  material.leadingPawnCode = 1;
  if (material.count[9] && (!material.count[1] || material.count[1] > material.count[9])) {
    material.leadingPawns = material.count[9];
    material.otherPawns = material.count[1];
    material.leadingPawnCode = 9;
  }
  return true;
}

// Placements of k men of one kind on n squares.
uint64_t Binomial(uint64_t n, uint64_t k) {
  if (k > n) return 0;
  uint64_t f = 1;
  uint64_t l = 1;
  for (uint64_t i = 0; i < k; i++) {
    f *= n - i;
    l *= i + 1;
  }
  return f / l;
}

// Placements of `pawns` leading pawns with the first of them in file group `file`.
uint64_t PawnFactor(int pawns, int file) {
  uint64_t sum = 0;
  for (int j = file * 6; j < file * 6 + 6; j++)
    sum += Binomial(PAWN_TWIST[(1 + j % 6) * 8 + j / 6], uint64_t(pawns - 1));
  return sum;
}

// The number of positions of one part from its piece bytes at `at`, 0 when they cannot be the
// table's: every man of the name once, the leading group as the encoding needs it, each other
// kind in one run, and an order that the encoding reaches.
uint64_t PartPositions(HeadReader& reader, uint64_t at, int shift, int file, const Material& material) {
  const int men = material.men;
  const bool morePawns = material.pawns && material.otherPawns > 0;
  int pieces[MEN_MAX];
  int norm[MEN_MAX] = {};
  int seen[CODES] = {};
  for (int i = 0; i < men; i++) {
    pieces[i] = int(Byte(reader, at + 1 + uint64_t(morePawns) + uint64_t(i)) >> shift) & 0x0f;
    if (material.count[pieces[i]] == 0) return 0;
    seen[pieces[i]]++;
  }
  for (int code = 0; code < CODES; code++)
    if (seen[code] != material.count[code]) return 0;
  const int order = int(Byte(reader, at) >> shift) & 0x0f;
  const int order2 = morePawns ? int(Byte(reader, at + 1) >> shift) & 0x0f : 0x0f;
  if (reader.failed) return 0;

  int k = norm[0] = material.pawns ? material.leadingPawns : material.twoUnique ? 2 : 3;
  for (int i = 0; i < k; i++)
    if (material.pawns ? pieces[i] != material.leadingPawnCode : material.count[pieces[i]] != 1) return 0;
  if (morePawns) {
    const int otherCode = material.leadingPawnCode ^ 8;
    for (int i = k; i < k + material.otherPawns; i++)
      if (pieces[i] != otherCode) return 0;
    norm[k] = material.otherPawns;
    k += norm[k];
  }
  for (int i = k; i < men; i += norm[i]) {
    for (int j = i; j < men && pieces[j] == pieces[i]; j++) norm[i]++;
    if (norm[i] != material.count[pieces[i]]) return 0;
  }
  int n = 64 - k;
  uint64_t f = 1;
  bool orderSeen = false;
  bool order2Seen = !morePawns;
  for (int i = 0; (k < men || i == order || i == order2) && i < CODES; i++) {
    if (i == order) {
      orderSeen = true;
      f *= material.pawns ? PawnFactor(norm[0], file) : material.twoUnique ? 462 : 31332;
    } else if (i == order2) {
      order2Seen = true;
      f *= Binomial(uint64_t(48 - norm[0]), uint64_t(norm[norm[0]]));
    } else {
      f *= Binomial(uint64_t(n), uint64_t(norm[k]));
      n -= norm[k];
      k += norm[k];
    }
  }
  return orderSeen && order2Seen && k == men ? f : 0;
}

// A part's code: the first code of each length (as the decoder compares them, in the top bits of
// 64) and its first symbol, and the number of values each symbol stands for, less one.
struct PartCode {
  int minLength;
  int lengths;
  uint64_t base[CODE_LENGTH_MAX + 1];
  int64_t offset[CODE_LENGTH_MAX + 1];
  unsigned short extraValues[SYMBOLS_MAX];
};

struct Part {
  PartCode* code;
  uint64_t positions;
  bool constant;  // one value for every position: no blocks
  unsigned flags;
  int blockSize;
  int indexBits;
  uint64_t realBlocks;
  uint64_t blocks;  // with the unused entries of the size table after the real blocks
  uint64_t indexEntries;
  uint64_t indexAt, sizesAt, dataAt;
};

// The symbol tree: every pair names two symbols of the table, no symbol contains itself, no
// symbol is longer than a byte can tell; a win/draw/loss leaf is one of the five values.
bool SymbolsSound(HeadReader& reader, uint64_t at, int symbols, bool winDrawLoss, unsigned short* length) {
  static unsigned short left[SYMBOLS_MAX], right[SYMBOLS_MAX];
  static unsigned char state[SYMBOLS_MAX];  // 0 not seen, 1 being measured, 2 measured
  static unsigned short stack[SYMBOLS_MAX];
  constexpr unsigned LEAF = 0x0fff;
  for (int s = 0; s < symbols; s++) {
    const uint64_t w = at + 3 * uint64_t(s);
    const unsigned b0 = Byte(reader, w), b1 = Byte(reader, w + 1), b2 = Byte(reader, w + 2);
    left[s] = (unsigned short)(((b1 & 0x0f) << 8) | b0);
    right[s] = (unsigned short)((b2 << 4) | (b1 >> 4));
    state[s] = 0;
    if (right[s] == LEAF) {
      if (winDrawLoss && left[s] > WDL_VALUE_MAX) return false;
    } else if (left[s] >= symbols || right[s] >= symbols) {
      return false;
    }
  }
  if (reader.failed) return false;
  for (int s = 0; s < symbols; s++) {
    if (state[s] == 2) continue;
    int depth = 0;
    stack[depth++] = (unsigned short)s;
    while (depth > 0) {
      const int top = stack[depth - 1];
      if (right[top] == LEAF) {
        length[top] = 0;
        state[top] = 2;
        depth--;
        continue;
      }
      state[top] = 1;
      bool waiting = false;
      for (const int child : {int(left[top]), int(right[top])}) {
        if (state[child] == 1) return false;  // a cycle
        if (state[child] == 0) {
          if (depth == SYMBOLS_MAX) return false;
          stack[depth++] = (unsigned short)child;
          waiting = true;
          break;
        }
      }
      if (waiting) continue;
      const int measured = length[left[top]] + length[right[top]] + 1;
      if (measured > SYMBOL_LENGTH_MAX) return false;
      length[top] = (unsigned short)measured;
      state[top] = 2;
      depth--;
    }
  }
  return true;
}

// The canonical code: every code that the decoder can meet gives a symbol of the table.
bool CodeSound(HeadReader& reader, uint64_t offsetsAt, int minLength, int lengths, int symbols, PartCode& code) {
  int64_t base[CODE_LENGTH_MAX + 1];
  int64_t* offset = code.offset;
  for (int i = 0; i < lengths; i++) offset[i] = Word16(reader, offsetsAt + 2 * uint64_t(i));
  if (reader.failed) return false;
  base[lengths - 1] = 0;
  for (int i = lengths - 2; i >= 0; i--) {
    const int64_t twice = base[i + 1] + offset[i] - offset[i + 1];
    if (twice < 0) return false;
    base[i] = twice / 2;
  }
  for (int i = 0; i < lengths; i++) {
    const int64_t all = int64_t(1) << (minLength + i);
    if (base[i] > all) return false;
    const int64_t top = i == 0 ? all : (2 * base[i - 1] < all ? 2 * base[i - 1] : all);
    if (top > base[i] && offset[i] + (top - 1 - base[i]) >= symbols) return false;
    code.base[i] = uint64_t(base[i]) << (64 - (minLength + i));
  }
  code.minLength = minLength;
  code.lengths = lengths;
  return true;
}

// One part's compression head at `at`; false when a number cannot be right.
bool ReadPairs(HeadReader& reader, uint64_t& at, bool winDrawLoss, Part& part) {
  part.flags = Byte(reader, at);
  if (part.flags & 0x80) {
    part.constant = true;
    if (winDrawLoss && Byte(reader, at + 1) > WDL_VALUE_MAX) return false;
    at += 2;
    return !reader.failed;
  }
  part.blockSize = int(Byte(reader, at + 1));
  part.indexBits = int(Byte(reader, at + 2));
  part.realBlocks = Word32(reader, at + 4);
  part.blocks = part.realBlocks + Byte(reader, at + 3);
  const int maxLength = int(Byte(reader, at + 8));
  const int minLength = int(Byte(reader, at + 9));
  if (reader.failed || minLength < 1 || maxLength < minLength || maxLength > CODE_LENGTH_MAX || part.indexBits < 1 ||
      part.indexBits > 30 || part.blockSize < 2 || part.blockSize > 30)
    return false;
  const int lengths = maxLength - minLength + 1;
  const int symbols = int(Word16(reader, at + 10 + 2 * uint64_t(lengths)));
  if (reader.failed || symbols < 1 || symbols >= SYMBOLS_MAX) return false;
  const uint64_t symbolsAt = at + 12 + 2 * uint64_t(lengths);
  if (!CodeSound(reader, at + 10, minLength, lengths, symbols, *part.code) ||
      !SymbolsSound(reader, symbolsAt, symbols, winDrawLoss, part.code->extraValues))
    return false;
  at = symbolsAt + 3 * uint64_t(symbols) + uint64_t(symbols & 1);
  part.indexEntries = (part.positions + (uint64_t(1) << part.indexBits) - 1) >> part.indexBits;
  return part.realBlocks > 0;
}

// The block sizes of a part, read in runs.
struct SizeReader {
  const TableFile* file;
  const Part* part;
  unsigned short run[2048];
  uint64_t first = 0;
  uint64_t count = 0;
  bool failed = false;
};

uint64_t BlockValues(SizeReader& reader, uint64_t block) {
  if (block < reader.first || block >= reader.first + reader.count) {
    const uint64_t left = reader.part->blocks - block;
    const uint64_t count = left < 2048 ? left : 2048;
    unsigned char bytes[4096];
    if (block >= reader.part->blocks ||
        !reader.file->read(reader.file->file, reader.part->sizesAt + 2 * block, bytes, size_t(2 * count))) {
      reader.failed = true;
      return 0;
    }
    for (uint64_t i = 0; i < count; i++) reader.run[i] = (unsigned short)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    reader.first = block;
    reader.count = count;
  }
  return uint64_t(reader.run[block - reader.first]) + 1;
}

bool IndexEntry(const TableFile& file, const Part& part, uint64_t entry, uint64_t& block, uint64_t& offset) {
  unsigned char bytes[6];
  if (!file.read(file.file, part.indexAt + 6 * entry, bytes, sizeof bytes)) return false;
  block = uint64_t(bytes[0]) | uint64_t(bytes[1]) << 8 | uint64_t(bytes[2]) << 16 | uint64_t(bytes[3]) << 24;
  offset = uint64_t(bytes[4]) | uint64_t(bytes[5]) << 8;
  return block < part.blocks;
}

// Each index entry names the block and the place in it of the middle position of its range: the
// values of the blocks between two entries must make up one range exactly. Where the tables are
// small every entry is checked, with the first against the start and the blocks against the
// part's positions; in a large file an even sample of neighbouring entries.
bool IndexSound(const TableFile& file, const Part& part) {
  const uint64_t range = uint64_t(1) << part.indexBits;
  const bool full = 6 * part.indexEntries + 2 * part.blocks <= FULL_INDEX_CHECK_BYTES;
  SizeReader sizes{&file, &part, {}};
  uint64_t block;
  uint64_t offset;
  if (full) {
    if (!IndexEntry(file, part, 0, block, offset)) return false;
    uint64_t start = 0;
    for (uint64_t b = 0; b < block; b++) start += BlockValues(sizes, b);
    if (sizes.failed || start + offset != range / 2) return false;
    uint64_t total = 0;
    for (uint64_t b = 0; b < part.realBlocks; b++) total += BlockValues(sizes, b);
    if (sizes.failed || total != part.positions) return false;
  }
  const uint64_t pairs = part.indexEntries - 1;
  const uint64_t checked = full || pairs < SAMPLED_INDEX_ENTRIES ? pairs : SAMPLED_INDEX_ENTRIES;
  for (uint64_t i = 0; i < checked; i++) {
    const uint64_t entry = checked == pairs ? i : i * pairs / checked;
    uint64_t nextBlock;
    uint64_t nextOffset;
    if (!IndexEntry(file, part, entry, block, offset) || !IndexEntry(file, part, entry + 1, nextBlock, nextOffset) ||
        nextBlock < block || nextBlock - block > BLOCKS_BETWEEN_ENTRIES_MAX)
      return false;
    uint64_t between = 0;
    for (uint64_t b = block; b < nextBlock; b++) between += BlockValues(sizes, b);
    if (sizes.failed || between + nextOffset != offset + range) return false;
  }
  return true;
}

uint64_t BigEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; i++) value = value << 8 | bytes[i];
  return value;
}

// Decodes a block as the library does until it has the number of values its size entry gives
// (the last symbol may reach into the next block): a sound block holds them in no more bits than
// it has. Damaged data decodes to symbols of other lengths and, in a good part of its blocks,
// runs past the end.
bool BlockSound(const TableFile& file, const Part& part, SizeReader& sizes, uint64_t block) {
  static unsigned char data[(size_t(1) << CHECKED_BLOCK_SIZE_MAX) + 16];
  const uint64_t bytes = uint64_t(1) << part.blockSize;
  if (!file.read(file.file, part.dataAt + (block << part.blockSize), data, size_t(bytes))) return false;
  std::memset(data + bytes, 0, 16);
  const uint64_t wanted = BlockValues(sizes, block);
  if (sizes.failed) return false;
  const PartCode& code = *part.code;
  uint64_t window = BigEndian(data, 8);
  size_t next = 8;
  int spare = 0;
  uint64_t used = 0;
  uint64_t decoded = 0;
  while (decoded < wanted) {
    int i = 0;
    while (window < code.base[i]) i++;  // the last base is 0
    const int length = code.minLength + i;
    const int64_t symbol = code.offset[i] + int64_t((window - code.base[i]) >> (64 - length));
    decoded += uint64_t(code.extraValues[symbol]) + 1;
    used += uint64_t(length);
    if (used > 8 * bytes) return false;
    window <<= length;
    spare += length;
    if (spare >= 32) {
      spare -= 32;
      window |= BigEndian(data + next, 4) << spare;
      next += 4;
    }
  }
  return true;
}

// Every block of a small part, an even sample of the blocks of a large one.
bool BlocksSound(const TableFile& file, const Part& part) {
  if (part.blockSize > CHECKED_BLOCK_SIZE_MAX) return true;
  SizeReader sizes{&file, &part, {}};
  const bool full = (part.realBlocks << part.blockSize) <= FULL_BLOCK_CHECK_BYTES;
  const uint64_t checked = full || part.realBlocks < SAMPLED_BLOCKS ? part.realBlocks : SAMPLED_BLOCKS;
  for (uint64_t i = 0; i < checked; i++)
    if (!BlockSound(file, part, sizes, checked == part.realBlocks ? i : i * (part.realBlocks - 1) / (checked - 1)))
      return false;
  return true;
}

bool EndsWith(const char* name, const char* suffix) {
  const size_t length = std::strlen(name);
  const size_t suffixLength = std::strlen(suffix);
  return length > suffixLength && std::strcmp(name + length - suffixLength, suffix) == 0;
}

uint64_t Align64(uint64_t at) { return (at + 63) & ~uint64_t(63); }

}  // namespace

SyzygyLayoutResult CheckSyzygyLayout(const char* name, const TableFile& file) {
  const SyzygyLayoutResult damaged{LAYOUT_DAMAGED, 0};
  const SyzygyLayoutResult cut{LAYOUT_WRONG_SIZE, 0};
  const bool winDrawLoss = EndsWith(name, ".rtbw");
  Material material;
  if ((!winDrawLoss && !EndsWith(name, ".rtbz")) || !ReadMaterial(name, material)) return damaged;
  HeadReader reader{size_t(file.bytes < HEAD_MAX ? file.bytes : HEAD_MAX), file.bytes, false, false};
  if (!file.read(file.file, 0, head, reader.length)) return damaged;
  if (Word32(reader, 0) != (winDrawLoss ? WDL_MAGIC : DTZ_MAGIC)) return reader.pastFile ? cut : damaged;

  const bool split = winDrawLoss && (Byte(reader, 4) & 0x01);
  const int files = material.pawns ? 4 : 1;
  const int sides = split ? 2 : 1;
  static PartCode codes[PARTS_MAX];
  Part parts[PARTS_MAX] = {};
  for (int p = 0; p < PARTS_MAX; p++) parts[p].code = &codes[p];
  uint64_t at = 5;
  for (int t = 0; t < files; t++) {
    for (int side = 0; side < sides; side++) {
      parts[t * sides + side].positions = PartPositions(reader, at, 4 * side, t, material);
      if (parts[t * sides + side].positions == 0) return reader.pastFile ? cut : damaged;
    }
    at += uint64_t(material.men) + 1 + uint64_t(material.pawns && material.otherPawns > 0);
  }
  at += at & 1;
  const int count = files * sides;
  for (int p = 0; p < count; p++)
    if (!ReadPairs(reader, at, winDrawLoss, parts[p])) return reader.pastFile ? cut : damaged;
  if (!winDrawLoss) {
    // The maps from stored values to distances, for the parts whose flags ask for one.
    for (int t = 0; t < files; t++) {
      const unsigned flags = parts[t].flags;
      if (!(flags & 2)) continue;
      if (!(flags & 16)) {
        for (int i = 0; i < 4; i++) at += 1 + Byte(reader, at);
      } else {
        at += at & 1;
        for (int i = 0; i < 4; i++) at += 2 + 2 * uint64_t(Word16(reader, at));
      }
    }
    at += at & 1;
    if (reader.failed) return reader.pastFile ? cut : damaged;
  }
  for (int p = 0; p < count; p++)
    if (!parts[p].constant) {
      parts[p].indexAt = at;
      at += 6 * parts[p].indexEntries;
    }
  for (int p = 0; p < count; p++)
    if (!parts[p].constant) {
      parts[p].sizesAt = at;
      at += 2 * parts[p].blocks;
    }
  for (int p = 0; p < count; p++)
    if (!parts[p].constant) {
      at = Align64(at);
      parts[p].dataAt = at;
      at += parts[p].realBlocks << parts[p].blockSize;
    }
  const uint64_t implied = Align64(at) + CHECKSUM_BYTES;
  if (implied != file.bytes) return {LAYOUT_WRONG_SIZE, implied};
  for (int p = 0; p < count; p++)
    if (!parts[p].constant && (!IndexSound(file, parts[p]) || !BlocksSound(file, parts[p])))
      return {LAYOUT_DAMAGED, implied};
  return {LAYOUT_SOUND, implied};
}
