// From the limits of a "go" to the "bestmove" line.
#pragma once

// Writes the ponder flag where the search reads it and runs the search driver; false when the book
// answered without a search.
bool RunSearch(bool ponder);

// The legal-move check, the search, the CPU load and the best move.
void LaunchSearch();
