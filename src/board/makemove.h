// Playing and taking back moves on the position.
#pragma once
#include "board/types.h"

// Plays a move generated for this position; returns the en passant square it creates, else 0.
// The caller saves a Snapshot first and restores it after UnmakeMove.
int MakeMove(Move move, int side);
void UnmakeMove(Move move, int side);
