// The Syzygy tables of the SyzygyPath folders as the probing library is allowed to see them. The
// library opens every table it knows by name and trusts what it maps: a FIFO would block it, a
// truncated or damaged file can make it fault, loop or answer wrongly. It is therefore shown a
// private folder of links to the tables that are regular files whose layout holds together
// (CheckSyzygyLayout) and that short-lived child processes could probe without a fault. The
// folder lives only while the tables are checked and mapped (on Windows, where a mapped file
// cannot be removed, until the next folder replaces it): at most one per engine process.
#pragma once

struct SyzygyTableCount {
  int winDrawLoss;
  int distanceToZero;
};

// Links the usable tables of the folders in `pathList` (joined by ':') into a new private folder
// and returns its path, which may hold no table; nullptr when the folder cannot be made. A folder
// that does not exist and a table that is left out are reported with an "info string". The
// check of all tables ends within a few seconds, whatever the folders hold.
const char* GatherSyzygyTables(const char* pathList, SyzygyTableCount& count);

// Probes each gathered table that the library registered, so that it maps them now and not at
// their first probe during a search; the links are not needed after this.
void MapGatheredTables();

// Removes the private folder and its links; safe in a signal handler. Where the library holds the
// mapped files (Windows) they stay, and go once the library has taken the next folder
// (RemoveRetiredSyzygyLinks) or at exit.
void RemoveSyzygyLinks();
void RemoveRetiredSyzygyLinks();
