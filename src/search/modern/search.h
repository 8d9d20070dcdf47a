// The Modern search below the root: principal-variation search with null move, reverse futility,
// late-move reductions and pruning, futility and exchange pruning, and a quiescence search of the
// captures that do not lose material.
#pragma once

#include "search/modern/tree.h"

// The score for `side` to move within the window alpha to beta; `cutNode` when the node is
// expected to fail high. Returns 0 once the tree is aborted.
int Search(ModernTree& tree, int side, int ply, int alpha, int beta, int depth, bool cutNode);
// Reductions by depth and move number, from the tunables.
void BuildReductions(ModernTree& tree);
