// Moves in coordinate notation ("e2e4", "e7e8q", "e1g1", or "e1h1" for Chess960).
#pragma once
#include "board/castling.h"
#include "board/position.h"
#include "board/types.h"

// The text lives in one shared buffer until the next call. Castling is written as the UCI_Chess960
// option asks, with the squares of `castling`.
const char* MoveToText(Move move, int side, const CastlingLayout& castling = pos.castling);

// Finds the generated move whose text equals `text`; returns 1 and sets `move`, else 0 and leaves
// `move` alone.
int ParseMoveText(const char* text, int side, int epSquare, Move& move);
