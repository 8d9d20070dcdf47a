// The Modern search's root: the moves of one line searched within an aspiration window.
#pragma once

#include "search/modern/tree.h"

// The score of the line whose moves start at `first` (the moves before it lead the lines already
// shown), searched around `guess`; the line's best move is moved to `first`.
int AspirationSearch(ModernTree& tree, int side, int depth, int first, int guess);
