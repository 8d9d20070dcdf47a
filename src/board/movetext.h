// Moves in coordinate notation ("e2e4", "e7e8q", "e1g1").
#pragma once
#include "board/types.h"

// The text lives in one shared buffer until the next call.
const char* MoveToText(Move move, int side);

// Finds the generated move whose text equals `text`; returns 1 and sets `move`, else 0 and leaves
// `move` alone.
int ParseMoveText(const char* text, int side, int epSquare, Move& move);
