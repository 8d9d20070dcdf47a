// The layout of a Syzygy table file as its head describes it, checked before the probing library
// sees the file. The library trusts every number of the head: a wrong one makes it read past the
// file, recurse without end or loop, and a file cut short answers wrongly without a fault. The
// check reads the file through a callback, so that it serves every platform's file access.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads `bytes` bytes at `offset` of the file into `buffer`; false when they cannot be read whole.
using TableReader = bool (*)(void* file, uint64_t offset, void* buffer, size_t bytes);

struct TableFile {
  TableReader read;
  void* file;
  uint64_t bytes;  // the file's size
};

enum SyzygyLayoutVerdict {
  LAYOUT_SOUND,
  LAYOUT_WRONG_SIZE,  // the head is sound, the file is not the size it implies (cut short, padded)
  LAYOUT_DAMAGED      // a number of the head, the index or the block sizes cannot be right
};

struct SyzygyLayoutResult {
  SyzygyLayoutVerdict verdict;
  uint64_t impliedBytes;  // the size the head implies, 0 when the head is damaged
};

// Checks the file of the table `name` ("KQvKR.rtbw", "KPvKP.rtbz"): the head, the pieces of each
// part against the name, the symbol trees and codes, the implied size against the file's, the
// index against the block sizes, and the blocks decoded as the library does, each of which must
// give as many values as its size entry says (every entry and block of a small file, an even
// sample of them in a large one).
SyzygyLayoutResult CheckSyzygyLayout(const char* name, const TableFile& file);
