#include "tablebase/syzygyfolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include "base/options.h"
#include "base/output.h"
#include "board/squareset.h"
#include "platform/platform.h"
#include "tablebase/fathom.h"
#include "tablebase/privatefolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int MAX_TABLES = 4096;        // the 3- to 7-man sets have 3000 files
constexpr int TABLE_NAME_MAX = 31;      // "KQRBNvKQR.rtbw" and the like
constexpr int QUIET_LIMIT_MS = 10000;   // a child that probes one table longer than this hangs
constexpr int SAMPLED_PLACEMENTS = 64;  // per table and side to move: heads, indexes and a few blocks

struct TableKind {
  const char* suffix;
  unsigned char magic[4];
};
const TableKind WIN_DRAW_LOSS{".rtbw", {0x71, 0xE8, 0x23, 0x5D}};
const TableKind DISTANCE_TO_ZERO{".rtbz", {0xD7, 0x66, 0x0C, 0xA5}};

constexpr int LINK_FOLDER_MAX = 256;

char linkFolder[LINK_FOLDER_MAX];  // a plain array: the check child on Windows gets a copy
int tableCount;
char tableNames[MAX_TABLES][TABLE_NAME_MAX + 1];
std::vector<std::string> tableOrigins;  // the paths the tables were found at, by table
int firstUnchecked;                     // the next check starts at this table

// The men of a table from its name ("KQvKR": the king and queen of the first colour against
// king and rook) as piece codes and colours; 0 when the name is not a
// table's.
int MenOfName(const char* name, int pieces[SYZYGY_MEN_MAX], int colours[SYZYGY_MEN_MAX]) {
  static const char LETTERS[] = "PNBRQK";
  int men = 0;
  int colour = 0;
  const char* c = name;
  for (; *c && *c != '.'; c++) {
    if (*c == 'v' && colour == 0) {
      colour = 1;
      continue;
    }
    const char* letter = std::strchr(LETTERS, *c);
    const bool firstOfColour = c == name || c[-1] == 'v';
    if (letter == nullptr || men == SYZYGY_MEN_MAX || (*c == 'K') != firstOfColour) return 0;
    pieces[men] = int(letter - LETTERS) + 1;
    colours[men++] = colour;
  }
  return *c == '.' && colour == 1 && men >= 3 ? men : 0;
}

int MenOfName(const std::string& name) {
  int pieces[SYZYGY_MEN_MAX];
  int colours[SYZYGY_MEN_MAX];
  return MenOfName(name.c_str(), pieces, colours);
}

// A file whose size and first bytes are those of a table of its kind. The tables are a whole
// number of 64-byte blocks after a 16-byte head; anything else is cut short or padded.
bool LooksLikeTable(const std::string& path, const TableKind& kind) {
  std::FILE* file;
  DataFileVersion version;
  if (OpenDataFile(path.c_str(), INT64_MAX, file, version) != DATA_FILE_OPENED) return false;
  unsigned char head[4] = {0, 0, 0, 0};
  const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
  std::fclose(file);
  return read && version.bytes % 64 == 16 && std::memcmp(head, kind.magic, sizeof head) == 0;
}

// The paths of the usable tables of one folder; a name that an earlier folder had stays that
// folder's. A path is told and opened as the folder's own text and the table's name (which is
// ASCII): on Windows the C++ library's narrow form of a path is UTF-8, the system's calls take
// the ANSI code page of the GUI's text.
void LinkTables(const std::string& folderText, std::vector<std::string>& originals) {
  const fs::path folder(folderText);
  const char separator = char(fs::path::preferred_separator);
  const bool separated = folderText.back() == '/' || folderText.back() == separator;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const bool winDrawLoss = EndsWith(name, WIN_DRAW_LOSS.suffix);
    if (!winDrawLoss && !EndsWith(name, DISTANCE_TO_ZERO.suffix)) continue;
    if (name.size() > size_t(TABLE_NAME_MAX) || MenOfName(name) == 0 || !IsNonEmptyRegularFile(entry->path())) continue;
    const std::string original = separated ? folderText + name : folderText + separator + name;
    if (!LooksLikeTable(original, winDrawLoss ? WIN_DRAW_LOSS : DISTANCE_TO_ZERO)) {
      SendLine("info string Syzygy table %s is damaged and left out", original.c_str());
      continue;
    }
    if (originals.size() == size_t(MAX_TABLES)) return;
    std::error_code pathError;
    if (LinkIntoFolder(fs::absolute(entry->path(), pathError), fs::path(linkFolder) / name))
      originals.push_back(original);
  }
}

// Tables of fewer men first: a probe also reads the tables its captures lead to, which are then
// checked already.
void KeepNames(std::vector<std::string>& originals, SyzygyTableCount& count) {
  auto name = [](const std::string& original) { return fs::path(original).filename().string(); };
  std::stable_sort(originals.begin(), originals.end(), [&name](const std::string& a, const std::string& b) {
    return MenOfName(name(a)) < MenOfName(name(b));
  });
  tableCount = int(originals.size());
  for (int table = 0; table < tableCount; table++) {
    std::snprintf(tableNames[table], TABLE_NAME_MAX + 1, "%s", name(originals[size_t(table)]).c_str());
    (EndsWith(tableNames[table], WIN_DRAW_LOSS.suffix) ? count.winDrawLoss : count.distanceToZero)++;
  }
  tableOrigins = std::move(originals);
}

void Unlink(int table, SyzygyTableCount& count) {
  std::error_code error;
  fs::remove(fs::path(linkFolder) / tableNames[table], error);
  (EndsWith(tableNames[table], WIN_DRAW_LOSS.suffix) ? count.winDrawLoss : count.distanceToZero)--;
}

// Placements of the table's men that are legal with the first colour to move, probed with the
// kind of table the name gives. The library reads the heads, the indexes and the blocks these
// need.
void ProbeTable(const char* name, uint64_t seed) {
  int pieces[SYZYGY_MEN_MAX];
  int colours[SYZYGY_MEN_MAX];
  const int men = MenOfName(name, pieces, colours);
  const bool winDrawLoss = EndsWith(name, WIN_DRAW_LOSS.suffix);
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (int sample = 0; sample < SAMPLED_PLACEMENTS; sample++) {
    uint64_t byKind[7] = {};
    uint64_t byColour[2] = {};
    int squares[SYZYGY_MEN_MAX];
    bool usable = true;
    for (int man = 0; man < men && usable; man++) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const int square = int(state % 64);
      const bool backRank = square < 8 || square >= 56;
      usable = !((byColour[0] | byColour[1]) >> square & 1) && !(pieces[man] == PAWN && backRank);
      squares[man] = square;
      byKind[pieces[man]] |= uint64_t(1) << square;
      byColour[colours[man]] |= uint64_t(1) << square;
    }
    if (!usable) continue;
    // The side not to move (the second colour) must not be in check.
    const uint64_t occupied = byColour[0] | byColour[1];
    uint64_t attacked = 0;
    for (int man = 0; man < men; man++)
      if (colours[man] == 0) attacked |= PieceTargets(WHITE, pieces[man], squares[man], occupied);
    if (attacked & byKind[KING] & byColour[1]) continue;
    const uint64_t white = byColour[0];
    const uint64_t black = byColour[1];
    if (winDrawLoss)
      fathom.probeWdl(white, black, byKind[KING], byKind[QUEEN], byKind[ROOK], byKind[BISHOP], byKind[KNIGHT],
                      byKind[PAWN], 0, true);
    else
      fathom.probeRoot(white, black, byKind[KING], byKind[QUEEN], byKind[ROOK], byKind[BISHOP], byKind[KNIGHT],
                       byKind[PAWN], 0, 0, true, nullptr);
  }
}

// In the child: registers the linked tables and probes them one by one from firstUnchecked,
// naming each before it is probed.
void CheckTables() {
  fathom.init(linkFolder);
  for (int table = firstUnchecked; table < tableCount; table++) {
    char line[16];
    std::snprintf(line, sizeof line, "%d", table);
    ReportFromChild(line);
    ProbeTable(tableNames[table], uint64_t(table));
  }
}

// Leaves out every table a check child faults or hangs on; when it dies before it names a table
// (the library failed on the folder as a whole), nothing is kept.
void DropFaultyTables(SyzygyTableCount& count) {
  firstUnchecked = 0;
  char last[32];
  // What CheckTables reads, for a child that does not share the parent's memory (Windows).
  const IsolatedState state[] = {{linkFolder, sizeof linkFolder},
                                 {&tableCount, sizeof tableCount},
                                 {tableNames, sizeof tableNames},
                                 {&firstUnchecked, sizeof firstUnchecked}};
  while (firstUnchecked < tableCount &&
         !RunIsolated(CheckTables, QUIET_LIMIT_MS, last, sizeof last, state, int(std::size(state)))) {
    char* end;
    const long faulty = std::strtol(last, &end, 10);
    if (end == last || faulty < firstUnchecked || faulty >= tableCount) {
      SendLine("info string the Syzygy files cannot be read safely, none is used");
      for (int table = 0; table < tableCount; table++) Unlink(table, count);
      tableCount = 0;
      return;
    }
    SendLine("info string Syzygy table %s is damaged and left out", tableOrigins[size_t(faulty)].c_str());
    Unlink(int(faulty), count);
    firstUnchecked = int(faulty) + 1;
  }
}

}  // namespace

void MapGatheredTables() {
  for (int table = 0; table < tableCount; table++) ProbeTable(tableNames[table], uint64_t(table));
}

const char* GatherSyzygyTables(const char* pathList, SyzygyTableCount& count) {
  count = SyzygyTableCount{0, 0};
  tableCount = 0;
  std::string made;
  if (const char* failure = MakePrivateFolder("syzygy", made)) {
    SendLine("info string no private folder for the Syzygy links (%s), no Syzygy table is used", failure);
    return nullptr;
  }
  std::snprintf(linkFolder, sizeof linkFolder, "%s", made.c_str());
  // The links stay while the library may open the tables, which it does at their first probe.
  static bool removedAtExit = false;
  if (!removedAtExit) {
    removedAtExit = true;
    std::atexit([] {
      // Registered anew, the library lets go of the tables it mapped: Windows keeps a mapped file.
      if (linkFolder[0] != '\0') fathom.init(linkFolder);
      std::error_code error;
      fs::remove_all(linkFolder, error);
    });
  }
  std::vector<std::string> originals;
  for (const char* start = pathList; *start;) {
    const char* end = std::strchr(start, PATH_LIST_SEPARATOR);
    const std::string folder(start, end ? size_t(end - start) : std::strlen(start));
    start = end ? end + 1 : start + folder.size();
    if (folder.empty()) continue;
    if (!IsFolder(folder.c_str())) {
      SendLine("info string SyzygyPath folder %s does not exist", folder.c_str());
      continue;
    }
    LinkTables(folder, originals);
  }
  KeepNames(originals, count);
  DropFaultyTables(count);
  return linkFolder;
}
