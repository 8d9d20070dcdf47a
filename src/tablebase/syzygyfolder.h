// The Syzygy tables of the SyzygyPath folders as the probing library is allowed to see them. The
// library opens every table it knows by name and trusts what it maps: a FIFO would block it, a
// truncated or damaged file can make it fault or write to standard output. It is therefore shown
// a private folder of links to the tables that are regular files of a table's size and kind, and
// that a short-lived child process could probe without a fault.
#pragma once

struct SyzygyTableCount {
  int winDrawLoss;
  int distanceToZero;
};

// Links the usable tables of the folders in `pathList` (joined by ':') into the private folder
// and returns its path, which may hold no table; nullptr when the folder cannot be made. A folder
// that does not exist and a table that is damaged are reported with an "info string".
const char* GatherSyzygyTables(const char* pathList, SyzygyTableCount& count);

// Probes each gathered table that the library registered, so that it maps them now and not at
// their first probe during a search.
void MapGatheredTables();
