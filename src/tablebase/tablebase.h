// Endgame tablebase access.
#pragma once

// Probes made during the current search (reported as tbhits).
int TablebaseProbes();
void ResetTablebaseProbes();
// A hit of the Syzygy tables, which counts with the probes.
void CountTablebaseHit();

// Registers the tables in options.nalimovPath and sets up a cache of cacheKb kilobytes (64 when 0).
// Returns the largest number of men of any table found, 0 when none.
int InitTablebases(int cacheKb);

// Removes what a table set-up under way has made on disk; for the end of the process by a signal.
void RemoveTablebaseLinks();

// The number of tables that the last initialisation registered, 0 when none.
int TablebaseCount();

// The value of the position for `side` to move, or TABLEBASE_NO_VALUE.
int ProbeTablebase(int side, int epSquare);

// A value of ProbeTablebase for a position at `ply` of the search (the root is ply 1), on the
// search's scale, where a side mated at ply p scores p - 30000: a win in n moves mates at ply
// ply + 2n - 1, a loss in n moves is mated at ply + 2n.
inline int TablebaseScoreAtPly(int value, int ply) {
  if (value > 0) return value - (ply - 1);  // 30000 - 2n at the root is a mate at ply 2n
  if (value < 0) return value + ply;        // 2n - 30000 counts the mate from ply 0
  return value;
}

// Whether the search may take the root position from the tablebases.
bool RootInTablebases(int side, int epSquare);

constexpr int TABLEBASE_NO_VALUE = 30000;
