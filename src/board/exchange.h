// The static exchange on a move's destination: what the mover wins or loses when both sides go on
// capturing there with their least valuable piece, each free to stop.
#pragma once
#include "board/types.h"

// In pieceValue units, for `side`, the mover; castling gives 0.
int StaticExchange(Move move, int side);
