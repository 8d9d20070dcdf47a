// The "go" command: the limits of one search.
#pragma once

// Resets the per-search limits, reads the go line and sets the time mode.
void ReadGoLimits(const char* line);
// ReadGoLimits, then the search and the best move.
void HandleGo(const char* line);
