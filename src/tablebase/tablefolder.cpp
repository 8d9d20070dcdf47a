#include "tablebase/tablefolder.h"

#include <gtb-probe.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "base/output.h"
#include "platform/platform.h"
#include "tablebase/privatefolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int MAX_TABLES = 512;     // the 5-man set has 145 files
constexpr int TABLE_NAME_MAX = 31;  // "kqqkqq.gtb.cp4" and the like
constexpr int MAX_MEN = 6;
constexpr int QUIET_LIMIT_MS = 10000;  // a child that probes one table longer than this hangs
constexpr size_t CHECK_CACHE_BYTES = 1 << 20;
// Placements probed per table, spread evenly over all of them. For three men that is far more
// than the file has blocks, so every block is read; a table of more men gets a few hundred, which
// find a damaged head or index at once and keep the check of a 5-man set to seconds.
constexpr uint64_t SAMPLED_PLACEMENTS_SMALL = uint64_t(1) << 16;
constexpr uint64_t SAMPLED_PLACEMENTS_LARGE = uint64_t(1) << 8;

const struct {
  const char* suffix;
  int scheme;
} SCHEMES[] = {
    {".gtb.cp4", tb_CP4}, {".gtb.cp3", tb_CP3}, {".gtb.cp2", tb_CP2}, {".gtb.cp1", tb_CP1}, {".gtb", tb_UNCOMPRESSED}};
constexpr int SCHEME_COUNT = int(sizeof SCHEMES / sizeof SCHEMES[0]);

constexpr int LINK_FOLDER_MAX = 256;

char linkFolder[LINK_FOLDER_MAX];  // empty when there is none
int tableScheme;
int tableCount;
char tableNames[MAX_TABLES][TABLE_NAME_MAX + 1];
int firstUnchecked;  // the next check starts at this table
int faultyTables;    // left out by the check

// The best compression scheme among the table files of the folder, as an index of SCHEMES; -1
// when there is none.
int SchemeOfFolder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error) || error) return -1;
  int best = SCHEME_COUNT;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    for (int i = 0; i < best; i++)
      if (EndsWith(name, SCHEMES[i].suffix) && IsNonEmptyRegularFile(entry->path())) best = i;
  }
  return best < SCHEME_COUNT ? best : -1;
}

// The folder's path is kept in an array of its own, for the removal by a signal handler.
bool MakeLinkFolder() {
  std::string made;
  if (const char* failure = MakePrivateFolder("tables", made)) {
    SendLine("info string no private folder for the tablebase links (%s), no tablebase is used", failure);
    return false;
  }
  std::snprintf(linkFolder, sizeof linkFolder, "%s", made.c_str());
  return true;
}

// The path of a link in the folder, made with nothing that a signal handler must not call.
void LinkPath(int table, char (&path)[LINK_FOLDER_MAX + TABLE_NAME_MAX + 2]) {
  size_t length = 0;
  for (const char* part : {static_cast<const char*>(linkFolder), "/", static_cast<const char*>(tableNames[table])})
    for (; *part != '\0' && length + 1 < sizeof path; part++) path[length++] = *part;
  path[length] = '\0';
}

// The name is noted before the link is made, so that a removal that comes in between (a signal)
// misses nothing.
void LinkTables(const fs::path& folder, const char* suffix) {
  tableCount = 0;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!EndsWith(name, suffix) || name.size() > size_t(TABLE_NAME_MAX) || !IsNonEmptyRegularFile(entry->path()))
      continue;
    if (tableCount == MAX_TABLES) break;
    std::snprintf(tableNames[tableCount], TABLE_NAME_MAX + 1, "%s", name.c_str());
    tableCount++;
    std::error_code pathError;
    if (!LinkIntoFolder(fs::absolute(entry->path(), pathError), fs::path(linkFolder) / name)) tableCount--;
  }
}

void Unlink(int table) {
  char path[LINK_FOLDER_MAX + TABLE_NAME_MAX + 2];
  LinkPath(table, path);
  RemovePath(path);
}

// The men of a table from its name ("kqkr": white king and queen against king and rook), kings
// first; 0 when the name is not a table's.
int MenOfName(const char* name, unsigned char pieces[MAX_MEN], int colours[MAX_MEN]) {
  static const char LETTERS[] = "kqrbnp";
  static const unsigned char KINDS[] = {tb_KING, tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN};
  int men = 0;
  int colour = -1;
  for (const char* c = name; *c && *c != '.'; c++) {
    const char* letter = std::strchr(LETTERS, *c);
    if (letter == nullptr || men == MAX_MEN) return 0;
    if (*c == 'k') colour++;
    if (colour < 0 || colour > 1) return 0;
    pieces[men] = KINDS[letter - LETTERS];
    colours[men++] = colour;
  }
  return colour == 1 ? men : 0;
}

// Placements of the table's men, both sides to move: enough to make the library read every part
// of the file. The library answers every placement of a sound table (an impossible one as
// such), so a probe without an answer means a block it could not read or unpack: the file is
// cut short or damaged, which its blocks' own checks tell. False then.
bool ProbeTable(const char* name) {
  unsigned char pieces[MAX_MEN];
  int colours[MAX_MEN];
  const int men = MenOfName(name, pieces, colours);
  if (men == 0) return true;
  const uint64_t placements = uint64_t(1) << (6 * men);
  const uint64_t sampled = men <= 3 ? SAMPLED_PLACEMENTS_SMALL : SAMPLED_PLACEMENTS_LARGE;
  const uint64_t stride = (placements / sampled) | 1;
  for (uint64_t index = 0; index < placements; index += stride) {
    unsigned squares[2][MAX_MEN + 1];
    unsigned char kinds[2][MAX_MEN + 1];
    int count[2] = {0, 0};
    uint64_t taken = 0;
    bool usable = true;
    for (int man = 0; man < men && usable; man++) {
      const unsigned square = unsigned(index >> (6 * man)) & 63;
      const bool backRank = square < 8 || square >= 56;
      usable = !(taken >> square & 1) && !(pieces[man] == tb_PAWN && backRank);
      taken |= uint64_t(1) << square;
      const int colour = colours[man];
      squares[colour][count[colour]] = square;
      kinds[colour][count[colour]++] = pieces[man];
    }
    if (!usable) continue;
    for (int colour = 0; colour < 2; colour++) {
      squares[colour][count[colour]] = tb_NOSQUARE;
      kinds[colour][count[colour]] = tb_NOPIECE;
    }
    for (unsigned side : {unsigned(tb_WHITE_TO_MOVE), unsigned(tb_BLACK_TO_MOVE)}) {
      unsigned info;
      unsigned plies;
      if (!tb_probe_hard(side, tb_NOSQUARE, tb_NOCASTLE, squares[0], squares[1], kinds[0], kinds[1], &info, &plies))
        return false;
    }
  }
  return true;
}

// In the child: registers the linked tables and probes them one by one from firstUnchecked,
// naming each before it is probed. A table that does not answer ends the child as a fault does.
void CheckTables() {
  const char** paths = tbpaths_add(tbpaths_init(), linkFolder);
  tb_init(0, tableScheme, paths);
  if (tbcache_is_on())
    tbcache_restart(CHECK_CACHE_BYTES, 0);
  else
    tbcache_init(CHECK_CACHE_BYTES, 0);
  for (int table = firstUnchecked; table < tableCount; table++) {
    char line[16];
    std::snprintf(line, sizeof line, "%d", table);
    ReportFromChild(line);
    if (!ProbeTable(tableNames[table])) std::_Exit(1);
  }
}

// Leaves out every table a check child faults, hangs or finds no answer in; when it dies before it names a table
// (the library failed on the folder as a whole), nothing is kept.
void DropFaultyTables() {
  firstUnchecked = 0;
  faultyTables = 0;
  char last[32];
  // What CheckTables reads, for a child that does not share the parent's memory (Windows).
  const IsolatedState state[] = {{linkFolder, sizeof linkFolder},
                                 {&tableScheme, sizeof tableScheme},
                                 {&tableCount, sizeof tableCount},
                                 {tableNames, sizeof tableNames},
                                 {&firstUnchecked, sizeof firstUnchecked}};
  while (firstUnchecked < tableCount &&
         !RunIsolated(CheckTables, QUIET_LIMIT_MS, last, sizeof last, state, int(std::size(state)))) {
    char* end;
    const long faulty = std::strtol(last, &end, 10);
    if (end == last || faulty < firstUnchecked || faulty >= tableCount) {
      SendLine("info string the tablebase files cannot be read safely, none is used");
      for (int table = 0; table < tableCount; table++) Unlink(table);
      tableCount = 0;
      return;
    }
    SendLine("info string tablebase file %s is damaged and left out", tableNames[faulty]);
    Unlink(int(faulty));
    faultyTables++;
    firstUnchecked = int(faulty) + 1;
  }
}

}  // namespace

const char* GatherTables(const char* folder, int& scheme, int& tables) {
  const int found = folder[0] ? SchemeOfFolder(folder) : -1;
  if (found < 0 || !MakeLinkFolder()) return nullptr;
  tableScheme = SCHEMES[found].scheme;
  LinkTables(folder, SCHEMES[found].suffix);
  DropFaultyTables();
  if (tableCount == faultyTables) {
    RemoveGatheredTables();
    return nullptr;
  }
  scheme = tableScheme;
  tables = tableCount - faultyTables;
  return linkFolder;
}

void RemoveGatheredTables() {
  if (linkFolder[0] == '\0') return;
  for (int table = 0; table < tableCount; table++) Unlink(table);
  RemovePath(linkFolder);
  linkFolder[0] = '\0';
}
