// Whether a square is attacked by a side.
#pragma once

#include "board/position.h"

int IsAttacked(int square, int by);

inline int IsInCheck(int side) { return IsAttacked(pos.pieceSquare[side][0], side ^ 1); }
