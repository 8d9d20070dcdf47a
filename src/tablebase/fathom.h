// The Fathom probing library of Syzygy tables. Its tb_init clashes with the Gaviota library's,
// so it is loaded apart at run time (Linux) or linked in with its names renamed (Windows) and
// reached through these pointers, never through the header's inline wrappers. Never call its
// tb_free: it calls tb_init by the global name.
#pragma once
#include <tbprobe.h>

struct FathomLibrary {
  bool (*init)(const char* path);  // never "" or "<empty>": the library then keeps stale tables
  unsigned (*probeWdl)(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens, uint64_t rooks,
                       uint64_t bishops, uint64_t knights, uint64_t pawns, unsigned ep, bool whiteToMove);
  unsigned (*probeRoot)(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens, uint64_t rooks,
                        uint64_t bishops, uint64_t knights, uint64_t pawns, unsigned rule50, unsigned ep,
                        bool whiteToMove, unsigned* results);
  int (*rankRootByDtz)(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens, uint64_t rooks,
                       uint64_t bishops, uint64_t knights, uint64_t pawns, unsigned rule50, unsigned castling,
                       unsigned ep, bool whiteToMove, bool hasRepeated, bool useRule50, TbRootMoves* results);
  int (*rankRootByWdl)(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens, uint64_t rooks,
                       uint64_t bishops, uint64_t knights, uint64_t pawns, unsigned rule50, unsigned castling,
                       unsigned ep, bool whiteToMove, bool useRule50, TbRootMoves* results);
  unsigned* largest;  // men of the largest table registered
};

extern FathomLibrary fathom;

// Loads the library the first time; false when it or one of its names is missing.
bool LoadFathom();
