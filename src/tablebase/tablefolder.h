// The tables of the NalimovPath folder as the probing library is allowed to see them. A folder is
// data: the library opens every table it knows by name and trusts what it reads, so a FIFO would
// block it for ever, a device or a damaged file can make it fault. It is therefore shown a private
// folder of links to the tables that are regular files and that a short-lived child process could
// probe all over without a fault.
#pragma once

// Links the usable tables of `folder` into the private folder and returns its path, or nullptr
// when no table is left; `scheme` is the library's compression scheme of the tables and `tables`
// their number. A table that faults is reported with an "info string" and left out.
const char* GatherTables(const char* folder, int& scheme, int& tables);

// Removes the private folder; for the end of the library (it opens the tables again by name).
void RemoveGatheredTables();
