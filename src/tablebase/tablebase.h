// Endgame tablebase access.
#pragma once

// Probes made during the current search (reported as tbhits).
extern int tablebaseProbes;

// Registers the tables in options.nalimovPath and sets up a cache of cacheKb kilobytes (64 when 0).
// Returns the largest number of men of any table found, 0 when none.
int InitTablebases(int cacheKb);

// The value of the position for `side` to move, or TABLEBASE_NO_VALUE.
int ProbeTablebase(int side, int epSquare);

// Whether the search may take the root position from the tablebases.
bool RootInTablebases(int side, int epSquare);

constexpr int TABLEBASE_NO_VALUE = 30000;
