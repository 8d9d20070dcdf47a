// Leaf count of the legal move tree, with the generator and make/unmake exactly as the search uses
// them: each ply generates behind the previous ply's list, and legality is tested after the move.
#pragma once
#include <cstdint>

#include "board/types.h"

uint64_t Perft(MoveEntry* list, int side, int epSquare, int depth);
