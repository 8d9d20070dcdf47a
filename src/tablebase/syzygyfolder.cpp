#include "tablebase/syzygyfolder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "base/options.h"
#include "base/output.h"
#include "board/squareset.h"
#include "platform/platform.h"
#include "tablebase/fathom.h"
#include "tablebase/privatefolder.h"
#include "tablebase/syzygylayout.h"

namespace fs = std::filesystem;

namespace {

constexpr int MAX_TABLES = 4096;    // the 3- to 7-man sets have 3000 files
constexpr int TABLE_NAME_MAX = 31;  // "KQRBNvKQR.rtbw" and the like
constexpr int LINK_FOLDER_MAX = 256;
constexpr int LINK_PATH_MAX = LINK_FOLDER_MAX + TABLE_NAME_MAX + 2;
constexpr int SAMPLED_PLACEMENTS = 64;  // per table: heads, indexes and a few blocks
// The check runs in this many children side by side. A child that checks one table longer than
// the quiet limit hangs on it; the whole check ends after the total limit, whatever the folders
// hold (a sound table takes milliseconds).
constexpr int CHECK_PROCESSES = 8;
constexpr int QUIET_LIMIT_MS = 2000;
constexpr int TOTAL_LIMIT_MS = 5000;

struct TableKind {
  const char* suffix;
  unsigned char magic[4];
};
const TableKind WIN_DRAW_LOSS{".rtbw", {0x71, 0xE8, 0x23, 0x5D}};
const TableKind DISTANCE_TO_ZERO{".rtbz", {0xD7, 0x66, 0x0C, 0xA5}};

// What the check found of a table.
enum TableState : unsigned char {
  UNCHECKED,
  SOUND,
  WRONG_SIZE,  // not the size its head implies
  DAMAGED,     // a number of its head, index or block sizes cannot be right
  FAULTY,      // a probe made the library fault or hang
  LATE         // not checked within the total limit
};

// Kept in arrays of their own, for the removal by a signal handler and for the check children on
// Windows, which get copies: a name is noted before its link is made.
char linkFolder[LINK_FOLDER_MAX];  // empty when there is none
// The folder of the tables before, when the library still held them as it was to be removed
// (Windows keeps a mapped file): it goes once the library has taken the new folder.
char retiredFolder[LINK_FOLDER_MAX];
std::vector<std::string> tableOrigins;  // the paths the tables were found at, by table
int tableCount;
char tableNames[MAX_TABLES][TABLE_NAME_MAX + 1];
TableState states[MAX_TABLES];
uint64_t impliedBytes[MAX_TABLES];
int checkOrder[MAX_TABLES];  // the tables by wave: those a probe may lead to come first

// The slots of the children of one round: a range of checkOrder each, and the place each child
// has reached.
int checkSlot;
int slotFirst[CHECK_PROCESSES];
int slotEnd[CHECK_PROCESSES];
int slotReached[CHECK_PROCESSES];

// The men of a table from its name ("KQvKR": the king and queen of the first colour against
// king and rook) as piece codes and colours; 0 when the name is not a table's.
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

int MenOfName(const char* name) {
  int pieces[SYZYGY_MEN_MAX];
  int colours[SYZYGY_MEN_MAX];
  return MenOfName(name, pieces, colours);
}

// A probe of a table reads the tables its captures lead to (fewer men) and its promotions lead to
// (as many men, one pawn less), and a distance-to-zero probe the win/draw/loss table of its own
// men: each wave holds only tables that the waves before it serve.
int WaveOf(const char* name) {
  int pieces[SYZYGY_MEN_MAX];
  int colours[SYZYGY_MEN_MAX];
  const int men = MenOfName(name, pieces, colours);
  const int pawns = int(std::count(pieces, pieces + men, int(PAWN)));
  return men * 16 + pawns * 2 + (EndsWith(name, DISTANCE_TO_ZERO.suffix) ? 1 : 0);
}

// The path of a link in the folder, made with nothing that a signal handler must not call.
void LinkPath(int table, char (&path)[LINK_PATH_MAX]) {
  size_t length = 0;
  for (const char* part : {static_cast<const char*>(linkFolder), "/", static_cast<const char*>(tableNames[table])})
    for (; *part != '\0' && length + 1 < sizeof path; part++) path[length++] = *part;
  path[length] = '\0';
}

// A file whose size and first bytes may be those of a table of its kind: a whole number of
// 64-byte blocks after a 16-byte head (the library itself refuses any other size, with a line
// on standard output), and the kind's magic number. The layout check comes later, in a child.
bool LooksLikeTable(const std::string& path, const TableKind& kind) {
  std::FILE* file;
  DataFileVersion version;
  if (OpenDataFile(path.c_str(), INT64_MAX, file, version) != DATA_FILE_OPENED) return false;
  unsigned char head[4] = {0, 0, 0, 0};
  const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
  std::fclose(file);
  return read && version.bytes % 64 == 16 && std::memcmp(head, kind.magic, sizeof head) == 0;
}

// The usable tables of one folder; a name that an earlier folder had stays that folder's. A path
// is told and opened as the folder's own text and the table's name (which is ASCII): on Windows
// the C++ library's narrow form of a path is UTF-8, the system's calls take the ANSI code page of
// the GUI's text.
void LinkTables(const std::string& folderText) {
  const fs::path folder(folderText);
  const char separator = char(fs::path::preferred_separator);
  const bool separated = folderText.back() == '/' || folderText.back() == separator;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const bool winDrawLoss = EndsWith(name, WIN_DRAW_LOSS.suffix);
    if (!winDrawLoss && !EndsWith(name, DISTANCE_TO_ZERO.suffix)) continue;
    if (name.size() > size_t(TABLE_NAME_MAX) || MenOfName(name.c_str()) == 0 || !IsNonEmptyRegularFile(entry->path()))
      continue;
    const std::string original = separated ? folderText + name : folderText + separator + name;
    if (!LooksLikeTable(original, winDrawLoss ? WIN_DRAW_LOSS : DISTANCE_TO_ZERO)) {
      SendLine("info string Syzygy table %s is damaged and left out", original.c_str());
      continue;
    }
    if (tableCount == MAX_TABLES) return;
    std::snprintf(tableNames[tableCount], TABLE_NAME_MAX + 1, "%s", name.c_str());
    states[tableCount] = UNCHECKED;
    impliedBytes[tableCount] = 0;
    tableCount++;
    std::error_code pathError;
    if (LinkIntoFolder(fs::absolute(entry->path(), pathError), fs::path(linkFolder) / name))
      tableOrigins.push_back(original);
    else
      tableCount--;
  }
}

void Unlink(int table) {
  char path[LINK_PATH_MAX];
  LinkPath(table, path);
  RemovePath(path);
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

// In a child: the place in the check order of the table being checked, told again every few
// reads, so that a slow disk under a large table is not taken for a hang.
int checkedAt;
constexpr int READS_PER_SIGN_OF_LIFE = 16;

bool ReadTableFile(void* file, uint64_t offset, void* buffer, size_t bytes) {
  static int reads = 0;
  if (++reads % READS_PER_SIGN_OF_LIFE == 0) {
    char line[32];
    std::snprintf(line, sizeof line, "at %d", checkedAt);
    ReportFromChild(line);
  }
  return ReadFileAt(static_cast<std::FILE*>(file), offset, buffer, bytes);
}

SyzygyLayoutResult CheckLayoutOf(int table) {
  char path[LINK_PATH_MAX];
  LinkPath(table, path);
  std::FILE* file;
  DataFileVersion version;
  if (OpenDataFile(path, INT64_MAX, file, version) != DATA_FILE_OPENED) return {LAYOUT_DAMAGED, 0};
  const SyzygyLayoutResult result =
      CheckSyzygyLayout(tableNames[table], TableFile{ReadTableFile, file, uint64_t(version.bytes)});
  std::fclose(file);
  return result;
}

// In a child: registers the linked tables and checks those of its slot one by one, naming each
// before its check: its layout first (a verdict line when it does not hold), then probes.
void CheckSlot() {
  const int slot = checkSlot;
  fathom.init(linkFolder);
  for (int i = slotFirst[slot]; i < slotEnd[slot]; i++) {
    const int table = checkOrder[i];
    checkedAt = i;
    char line[64];
    std::snprintf(line, sizeof line, "at %d", i);
    ReportFromChild(line);
    const SyzygyLayoutResult layout = CheckLayoutOf(table);
    if (layout.verdict != LAYOUT_SOUND) {
      std::snprintf(line, sizeof line, "layout %d %d %" PRIu64, i, int(layout.verdict), layout.impliedBytes);
      ReportFromChild(line);
      continue;
    }
    ProbeTable(tableNames[table], uint64_t(table));
  }
}

// In the parent: what a child of the slot reports.
void TakeCheckLine(int slot, const char* line) {
  int i;
  int verdict;
  uint64_t implied;
  if (std::sscanf(line, "at %d", &i) == 1 && i >= slotFirst[slot] && i < slotEnd[slot]) {
    slotReached[slot] = i;
  } else if (std::sscanf(line, "layout %d %d %" SCNu64, &i, &verdict, &implied) == 3 && i >= slotFirst[slot] &&
             i < slotEnd[slot]) {
    const int table = checkOrder[i];
    states[table] = verdict == LAYOUT_WRONG_SIZE ? WRONG_SIZE : DAMAGED;
    impliedBytes[table] = implied;
  }
}

// Checks the tables checkOrder[first, end) of one wave in children side by side. A child that
// faults or hangs names the table it was on, which is left out, and the rest of its range goes to
// a child of the next round. False when a child died before it named any table: the library
// failed on the folder as a whole.
bool CheckWave(int first, int end, double deadlineMs) {
  int pendingFirst[CHECK_PROCESSES];
  int pendingEnd[CHECK_PROCESSES];
  const int tables = end - first;
  const int ranges = tables < CHECK_PROCESSES ? tables : CHECK_PROCESSES;
  for (int r = 0; r < ranges; r++) {
    pendingFirst[r] = first + tables * r / ranges;
    pendingEnd[r] = first + tables * (r + 1) / ranges;
  }
  for (;;) {
    int slots = 0;
    for (int r = 0; r < ranges; r++)
      if (pendingFirst[r] < pendingEnd[r]) {
        slotFirst[slots] = pendingFirst[r];
        slotEnd[slots] = pendingEnd[r];
        slotReached[slots] = -1;
        slots++;
      }
    if (slots == 0) return true;
    const int leftMs = int(deadlineMs - TickCountMs());
    if (leftMs <= 0) {
      for (int s = 0; s < slots; s++)
        for (int i = slotFirst[s]; i < slotEnd[s]; i++) states[checkOrder[i]] = LATE;
      return true;
    }
    bool completed[CHECK_PROCESSES];
    // What CheckSlot reads, for children that do not share the parent's memory (Windows).
    const IsolatedState state[] = {{linkFolder, sizeof linkFolder}, {&tableCount, sizeof tableCount},
                                   {tableNames, sizeof tableNames}, {checkOrder, sizeof checkOrder},
                                   {slotFirst, sizeof slotFirst},   {slotEnd, sizeof slotEnd}};
    RunIsolatedSideBySide(CheckSlot, &checkSlot, slots, QUIET_LIMIT_MS, leftMs, TakeCheckLine, completed, state,
                          int(std::size(state)));
    const bool late = TickCountMs() >= deadlineMs;
    for (int r = 0, s = 0; r < ranges; r++) {
      if (pendingFirst[r] >= pendingEnd[r]) continue;
      const int slot = s++;
      if (completed[slot]) {
        pendingFirst[r] = pendingEnd[r];
        continue;
      }
      const int reached = slotReached[slot];
      if (reached < 0 && !late) return false;
      const int from = reached < 0 ? slotFirst[slot] : reached;
      if (late) {
        for (int i = from; i < slotEnd[slot]; i++) states[checkOrder[i]] = LATE;
        pendingFirst[r] = pendingEnd[r];
        continue;
      }
      if (states[checkOrder[from]] == UNCHECKED) states[checkOrder[from]] = FAULTY;
      pendingFirst[r] = from + 1;
    }
  }
}

void ReportLeftOut(int table) {
  const char* shown = tableOrigins[size_t(table)].c_str();
  switch (states[table]) {
    case WRONG_SIZE:
      if (impliedBytes[table] > 0) {
        std::FILE* file;
        DataFileVersion version;
        if (OpenDataFile(shown, INT64_MAX, file, version) == DATA_FILE_OPENED) std::fclose(file);
        SendLine("info string Syzygy table %s is %" PRIu64 " bytes where its head implies %" PRIu64 ", left out", shown,
                 uint64_t(version.bytes), impliedBytes[table]);
      } else {
        SendLine("info string Syzygy table %s is cut short and left out", shown);
      }
      break;
    case LATE: SendLine("info string Syzygy table %s could not be checked in time and is left out", shown); break;
    default: SendLine("info string Syzygy table %s is damaged and left out", shown); break;
  }
}

// Every table is checked and the ones that fail are left out, wave by wave, so that the probes of
// a wave meet only tables that passed.
void DropFaultyTables(SyzygyTableCount& count) {
  for (int table = 0; table < tableCount; table++) checkOrder[table] = table;
  std::stable_sort(checkOrder, checkOrder + tableCount,
                   [](int a, int b) { return WaveOf(tableNames[a]) < WaveOf(tableNames[b]); });
  const double deadlineMs = TickCountMs() + TOTAL_LIMIT_MS;
  for (int first = 0; first < tableCount;) {
    int end = first;
    while (end < tableCount && WaveOf(tableNames[checkOrder[end]]) == WaveOf(tableNames[checkOrder[first]])) end++;
    if (!CheckWave(first, end, deadlineMs)) {
      SendLine("info string the Syzygy files cannot be read safely, none is used");
      for (int table = 0; table < tableCount; table++) states[table] = states[table] == SOUND ? DAMAGED : states[table];
      for (int table = 0; table < tableCount; table++) Unlink(table);
      tableCount = 0;
      return;
    }
    for (int i = first; i < end; i++) {
      const int table = checkOrder[i];
      if (states[table] == UNCHECKED) states[table] = SOUND;
      if (states[table] == SOUND) continue;
      ReportLeftOut(table);
      Unlink(table);
    }
    first = end;
  }
  // The library uses a distance-to-zero table only beside the win/draw/loss table of its men.
  for (int table = 0; table < tableCount; table++) {
    if (states[table] != SOUND) continue;
    if (EndsWith(tableNames[table], WIN_DRAW_LOSS.suffix)) {
      count.winDrawLoss++;
      continue;
    }
    std::string partner = tableNames[table];
    partner.replace(partner.size() - 1, 1, "w");
    for (int other = 0; other < tableCount; other++)
      if (states[other] == SOUND && partner == tableNames[other]) count.distanceToZero++;
  }
}

}  // namespace

void MapGatheredTables() {
  for (int table = 0; table < tableCount; table++)
    if (states[table] == SOUND) ProbeTable(tableNames[table], uint64_t(table));
}

// A folder that stays (Windows, where the library holds the files mapped) is kept in mind.
void RemoveSyzygyLinks() {
  if (linkFolder[0] == '\0') return;
  for (int table = 0; table < tableCount; table++) Unlink(table);
  RemovePath(linkFolder);
  if (!IsFolder(linkFolder)) linkFolder[0] = '\0';
}

void RemoveRetiredSyzygyLinks() {
  if (retiredFolder[0] == '\0') return;
  std::error_code error;
  fs::remove_all(retiredFolder, error);
  retiredFolder[0] = '\0';
}

const char* GatherSyzygyTables(const char* pathList, SyzygyTableCount& count) {
  count = SyzygyTableCount{0, 0};
  RemoveSyzygyLinks();
  if (linkFolder[0] != '\0') {
    RemoveRetiredSyzygyLinks();
    std::memcpy(retiredFolder, linkFolder, sizeof linkFolder);
    linkFolder[0] = '\0';
  }
  tableCount = 0;
  tableOrigins.clear();
  std::string made;
  if (const char* failure = MakePrivateFolder("syzygy", made)) {
    SendLine("info string no private folder for the Syzygy links (%s), no Syzygy table is used", failure);
    return nullptr;
  }
  if (made.size() >= sizeof linkFolder) {
    RemovePath(made.c_str());
    SendLine("info string no private folder for the Syzygy links (the path is too long), no Syzygy table is used");
    return nullptr;
  }
  std::snprintf(linkFolder, sizeof linkFolder, "%s", made.c_str());
  // A normal exit with the check under way (the end of input) removes the folder as well; where
  // the library still holds the files (Windows), it lets go of them first, registered anew.
  static bool removedAtExit = false;
  if (!removedAtExit)
    removedAtExit = std::atexit([] {
                      if (linkFolder[0] == '\0' && retiredFolder[0] == '\0') return;
                      fathom.init(linkFolder[0] != '\0' ? linkFolder : retiredFolder);
                      RemoveSyzygyLinks();
                      RemoveRetiredSyzygyLinks();
                      std::error_code error;
                      if (linkFolder[0] != '\0') fs::remove_all(linkFolder, error);
                    }) == 0;
  for (const char* start = pathList; *start;) {
    const char* end = std::strchr(start, PATH_LIST_SEPARATOR);
    const std::string folder(start, end ? size_t(end - start) : std::strlen(start));
    start = end ? end + 1 : start + folder.size();
    if (folder.empty()) continue;
    if (!IsFolder(folder.c_str())) {
      SendLine("info string SyzygyPath folder %s does not exist", folder.c_str());
      continue;
    }
    LinkTables(folder);
  }
  DropFaultyTables(count);
  return linkFolder;
}
