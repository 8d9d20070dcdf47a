// What the search carries from one search to the next; the rest of its per-ply state is the
// board's move stack, and its progress as the evaluation reads it is in eval/evaluate.h.
#pragma once
#include "base/constants.h"
#include "board/movestack.h"

// Final score of the previous search; 0 at a new game.
extern int previousScore;
