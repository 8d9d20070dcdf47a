// Leaf count of the legal move tree, with the generator and make/unmake as the search uses them:
// each ply generates behind the previous ply's list, and legality is tested after the move. The
// last ply is counted from the generated list without making its moves.
#pragma once
#include <cstdint>

#include "board/types.h"

uint64_t Perft(MoveEntry* list, int side, int epSquare, int depth);
