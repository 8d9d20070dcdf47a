#include "frontend/uci_options.h"

#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "base/pattern.h"
#include "eval/evalcache.h"
#include "eval/nnue/network.h"
#include "frontend/commandloop.h"
#include "platform/platform.h"
#include "search/sharedtables.h"
#include "search/strength.h"
#include "search/transtable.h"
#include "tablebase/syzygy.h"
#include "tablebase/tablebase.h"
#include "workers/statistics.h"
#include "workers/workers.h"

namespace {

enum OptionType { CHECK, SPIN, COMBO, BUTTON, STRING };

const char* const TYPE_NAMES[] = {"check", "spin", "combo", "button", "string"};

struct UciOption {
  const char* name;
  OptionType type;
  // What "uci" announces: a spin's default and range, the default text of the other types but
  // the button, the values of a combo (ended by nullptr).
  int defaultNumber = 0;
  int low = 0;
  int high = 0;
  const char* defaultText = nullptr;
  const char* const* vars = nullptr;
  // The field of `options` that the line sets, if any; a combo's field holds the index of its value.
  bool EngineOptions::*check = nullptr;
  int EngineOptions::*number = nullptr;
  OptionText EngineOptions::*text = nullptr;
  // The debug echoes of a check set to true and to false.
  const char* onEcho = nullptr;
  const char* offEcho = nullptr;
  // Runs once the field is set, with the value as a number: a spin's (held to its range), a
  // check's 1 or 0, a combo's index; 0 for a string or a button.
  void (*effect)(int number) = nullptr;
  bool inSearch = false;
  // A restarted worker is sent the option when its value differs from a fresh process's.
  bool restarted = false;
  // The master restarts its workers for the option itself instead of passing the line down.
  bool restartsChain = false;
};

PatternValues values;
int hashMb;  // the size of the tables in force, kept for a restart with another process count

// Workers that have not mapped the new tables by then are not coming.
constexpr int ATTACH_TIMEOUT_MS = 5000;

// A spin value outside its announced range is held to the range, and the GUI is told.
int ClampOption(const char* name, int value, int low, int high) {
  if (value >= low && value <= high) return value;
  const int clamped = value < low ? low : high;
  SendLine("info string %s %d is outside %d to %d, using %d", name, value, low, high, clamped);
  return clamped;
}

void InitTablebasesWithCache(int cacheKb) {
  options.tablebasePieces = InitTablebases(cacheKb);
  DebugLine("QEL found %d piece Nalimov EGTB", options.tablebasePieces);
}

void UseNalimovPath(int) {
  // "<empty>", the announced default, turns the tables off; as a path it then names no folder.
  if (std::strncmp(options.nalimovPath, "<empty>", 7) == 0) {
    options.tablebasePieces = 0;
    DebugLine("Nalimov EGTB turned off");
  }
  DebugLine("NalimovCache is %d MB", options.nalimovCacheMb);
  DebugLine("->NalimovPath is %s", options.nalimovPath);
  const bool folder = IsFolder(options.nalimovPath);
  if (std::strcmp(options.nalimovPath, "<empty>") != 0 && !folder)
    SendLine("info string NalimovPath %s is no folder", options.nalimovPath);
  InitTablebasesWithCache(options.nalimovCacheMb ? options.nalimovCacheMb * 1024 : 1024);
  if (!folder) return;
  if (options.tablebasePieces == 0)
    SendLine("info string NalimovPath %s holds no tablebase", options.nalimovPath);
  else
    SendLine("info string NalimovPath %s holds %d %s of up to %d men", options.nalimovPath, TablebaseCount(),
             TablebaseCount() == 1 ? "tablebase" : "tablebases", options.tablebasePieces);
}

void UseNalimovCache(int megabytes) {
  DebugLine("->NalimovCache is %d MB", megabytes);
  DebugLine("NalimovPath is %s", options.nalimovPath);
  InitTablebasesWithCache(megabytes * 1024);
}

// "<empty>", the announced default, turns the tables off like an empty path.
void UseSyzygyPath(int) {
  if (std::strcmp(options.syzygyPath, "<empty>") == 0) options.syzygyPath[0] = '\0';
  InitSyzygy();
}

// Loads the network that EvalFile names; a file refused leaves the built-in network in use.
void UseEvalFile(int) {
  const char* path = options.evalFile;
  if (std::strcmp(path, "<internal>") == 0) {
    UseBuiltInNetwork();
    if (networkInUse.active)
      SendLine("info string EvalFile <internal>: the built-in network, %" PRId64 " bytes", networkInUse.fileBytes);
    else
      SendLine("info string EvalFile <internal>: no network is built in, Modern evaluates by hand");
    return;
  }
  const NetworkLoad load = LoadNetworkFile(path);
  if (load.loaded) {
    SendLine("info string EvalFile %s loaded: %" PRId64 " bytes", path, load.bytes);
  } else if (networkInUse.active) {
    SendLine("info string EvalFile %s refused: %s; the built-in network stays (%" PRId64 " bytes)", path, load.why,
             networkInUse.fileBytes);
  } else {
    SendLine("info string EvalFile %s refused: %s; no network is built in, Modern evaluates by hand", path, load.why);
  }
}

void ClearHash(int) {
  ClearEvalCaches();
  ClearTransTables();
  DebugLine("Hash cleared");
}

void EchoClockReserve(int ms) { DebugLine("Clock Reserve is %d ms", ms); }

// The names of the shared tables exist only until every process of the instance has mapped them:
// the memory lives on while it is mapped, and an engine that is killed leaves nothing behind.
void RemoveNamesOnceAttached(int workers) {
  for (int waited = 0; AttachedWorkers() < workers && context.forwardsDownstream && waited < ATTACH_TIMEOUT_MS;
       waited++)
    SleepMs(1);
  RemoveTableNames();
}

void ResizeTables(int megabytes);
void SetProcessCount(int count);

const char* const NO_VARS[] = {nullptr};
const char* const SEARCH_VARS[] = {"Classic", "Modern", nullptr};

// Announced in this order. Options beyond the first eleven come after them, so that a GUI that
// reads those sees them unchanged.
const UciOption OPTIONS[] = {
    {.name = "NalimovPath",
     .type = STRING,
     .defaultText = "<empty>",
     .text = &EngineOptions::nalimovPath,
     .effect = UseNalimovPath,
     .restarted = true},
    {.name = "ClearHash", .type = BUTTON, .effect = ClearHash},
    {.name = "MultiPV",
     .type = SPIN,
     .defaultNumber = 1,
     .low = 1,
     .high = 64,
     .number = &EngineOptions::multiPv,
     .inSearch = true},
    {.name = "NalimovCache",
     .type = SPIN,
     .defaultNumber = 1,
     .low = 1,
     .high = 64,
     .number = &EngineOptions::nalimovCacheMb,
     .effect = UseNalimovCache,
     .restarted = true},
    {.name = "Hash",
     .type = SPIN,
     .defaultNumber = 0,
     .low = 0,
     .high = 1024,
     .effect = ResizeTables,
     .restartsChain = true},
    {.name = "Nullmove",
     .type = CHECK,
     .defaultText = "true",
     .check = &EngineOptions::nullMove,
     .onEcho = "Nullmove on",
     .offEcho = "Nullmove off"},
    {.name = "Material only",
     .type = CHECK,
     .defaultText = "false",
     .check = &EngineOptions::materialOnly,
     .onEcho = "material only on",
     .offEcho = "material only off"},
    // Ponder and Brute Force are announced only: the engine ponders whenever "go" says so. A line
    // that changes nothing is never refused, in a search either.
    {.name = "Ponder", .type = CHECK, .defaultText = "true", .inSearch = true},
    {.name = "UseNalimov",
     .type = CHECK,
     .defaultText = "true",
     .check = &EngineOptions::useNalimov,
     .onEcho = "Tablebases on",
     .offEcho = "TableBases off"},
    {.name = "Brute Force", .type = CHECK, .defaultText = "false", .inSearch = true},
    {.name = "OwnBook",
     .type = CHECK,
     .defaultText = "true",
     .check = &EngineOptions::ownBook,
     .onEcho = "OwnBook on",
     .offEcho = "OwnBook off"},
    {.name = "Threads",
     .type = SPIN,
     .defaultNumber = defaultProcessCount,
     .low = 1,
     .high = MAX_PROCESS_COUNT,
     .effect = SetProcessCount,
     .restartsChain = true},
    // The workers time their searches as the master does.
    {.name = "Clock Reserve",
     .type = SPIN,
     .defaultNumber = DEFAULT_CLOCK_RESERVE_MS,
     .low = 0,
     .high = DEFAULT_CLOCK_RESERVE_MS,
     .number = &EngineOptions::clockReserveMs,
     .effect = EchoClockReserve,
     .restarted = true},
    // Values in the order of SearchKind. The workers search as the master does.
    {.name = "Search",
     .type = COMBO,
     .defaultText = "Classic",
     .vars = SEARCH_VARS,
     .number = &EngineOptions::search,
     .restarted = true},
    // Only the master keeps the clock.
    {.name = "Move Overhead",
     .type = SPIN,
     .defaultNumber = DEFAULT_MOVE_OVERHEAD_MS,
     .low = 0,
     .high = MAX_MOVE_OVERHEAD_MS,
     .number = &EngineOptions::moveOverheadMs},
    {.name = "SyzygyPath",
     .type = STRING,
     .defaultText = "<empty>",
     .text = &EngineOptions::syzygyPath,
     .effect = UseSyzygyPath,
     .restarted = true},
    {.name = "SyzygyProbeDepth",
     .type = SPIN,
     .defaultNumber = 1,
     .low = 1,
     .high = SYZYGY_PROBE_DEPTH_MAX,
     .number = &EngineOptions::syzygyProbeDepth,
     .restarted = true},
    {.name = "Syzygy50MoveRule",
     .type = CHECK,
     .defaultText = "true",
     .check = &EngineOptions::syzygy50MoveRule,
     .restarted = true},
    {.name = "SyzygyProbeLimit",
     .type = SPIN,
     .defaultNumber = SYZYGY_MEN_MAX,
     .low = 0,
     .high = SYZYGY_MEN_MAX,
     .number = &EngineOptions::syzygyProbeLimit,
     .restarted = true},
    // The workers read the castling moves of the position lines as the master does.
    {.name = "UCI_Chess960",
     .type = CHECK,
     .defaultText = "false",
     .check = &EngineOptions::chess960,
     .onEcho = "Chess960 on",
     .offEcho = "Chess960 off",
     .restarted = true},
    {.name = "UCI_LimitStrength",
     .type = CHECK,
     .defaultText = "false",
     .check = &EngineOptions::limitStrength,
     .restarted = true},
    {.name = "UCI_Elo",
     .type = SPIN,
     .defaultNumber = DEFAULT_LEVEL_ELO,
     .low = LEVEL_ELO_MIN,
     .high = LEVEL_ELO_MAX,
     .number = &EngineOptions::levelElo,
     .restarted = true},
    {.name = "UCI_ShowWDL", .type = CHECK, .defaultText = "false", .check = &EngineOptions::showWdl},
    // The workers evaluate as the master does.
    {.name = "EvalFile",
     .type = STRING,
     .defaultText = "<internal>",
     .text = &EngineOptions::evalFile,
     .effect = UseEvalFile,
     .restarted = true},
};

// A line of fixed room that formatted pieces are added to; a piece past the room is cut. It holds
// a whole input line, so that a restarted worker gets the longest path as the master had it.
struct LineText {
  char text[LINE_BUFFER_MAX + 64];
  int length = 0;
};

void Append(LineText& line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(LineText& line, const char* format, ...) {
  const int room = int(sizeof line.text) - line.length;
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(line.text + line.length, size_t(room), format, arguments);
  va_end(arguments);
  if (written > 0) line.length += written < room ? written : room - 1;
}

const char* const* VarsOf(const UciOption& option) { return option.vars ? option.vars : NO_VARS; }

void Announce(const UciOption& option) {
  LineText line;
  Append(line, "option name %s type %s", option.name, TYPE_NAMES[option.type]);
  if (option.type == SPIN)
    Append(line, " default %d min %d max %d", option.defaultNumber, option.low, option.high);
  else if (option.defaultText)
    Append(line, " default %s", option.defaultText);
  for (const char* const* var = VarsOf(option); *var; var++) Append(line, " var %s", *var);
  SendLine("%s", line.text);
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char Folded(char c, bool anyCase) { return anyCase ? char(std::tolower(static_cast<unsigned char>(c))) : c; }

// The rest of `line` after `words`, nullptr when the line does not begin with them. Loose, a blank
// of `words` matches any run of white space, also none (as in the command patterns); strict, one
// blank. With anyCase, letters are compared without regard to case.
const char* After(const char* line, const char* words, bool loose, bool anyCase) {
  for (; *words; words++) {
    if (loose && *words == ' ') {
      while (IsBlank(*line)) line++;
    } else if (*line == '\0' || Folded(*line, anyCase) != Folded(*words, anyCase)) {
      return nullptr;
    } else {
      line++;
    }
  }
  return line;
}

// The index of a combo's value, -1 when the text names none of them.
int VarIndex(const UciOption& option, const char* text) {
  const char* const* vars = VarsOf(option);
  for (int index = 0; vars[index]; index++) {
    const char* rest = After(text, vars[index], false, true);
    if (rest && *rest == '\0') return index;
  }
  return -1;
}

// Whether the line sets the option, and where its value begins ("" for a button). A spin and a
// string are read as the command patterns read them (any white space between the words, text
// after the number allowed); the other types take one exact line per value, "true" and "false" in
// lower case. A spin's number or a string's start is left in `values`.
const char* ValueIn(const UciOption& option, const char* line) {
  const bool loose = option.type == SPIN || option.type == STRING;
  const char* at = After(line, "setoption name ", loose, false);
  if (at) at = After(at, option.name, loose, true);
  if (!at) return nullptr;
  if (option.type == BUTTON) return *at == '\0' ? at : nullptr;
  const char* value = After(at, " value ", loose, false);
  if (!value) return nullptr;
  switch (option.type) {
    case SPIN: return MatchPattern(value, "%d", values) ? value : nullptr;
    case STRING: return MatchPattern(value, "%s", values) ? value : nullptr;
    case CHECK: return std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0 ? value : nullptr;
    case COMBO: return VarIndex(option, value) >= 0 ? value : nullptr;
    case BUTTON: break;
  }
  return value;
}

// The name a "setoption" line gives: from after "name" to the word "value" or the end of the
// line, without the white space around it; false when the line names nothing.
bool NameIn(const char* line, LineText& name) {
  const char* at = After(line, "setoption ", true, false);
  if (at) at = After(at, "name ", true, false);
  if (!at || !*at) return false;
  const char* end = at;
  while (*end && !(IsBlank(end[-1]) && After(end, "value", false, false) && (!end[5] || IsBlank(end[5])))) end++;
  while (end > at && IsBlank(end[-1])) end--;
  Append(name, "%.*s", int(end - at), at);
  return end > at;
}

bool IsOptionName(const char* name) {
  for (const UciOption& option : OPTIONS) {
    const char* rest = After(name, option.name, true, true);
    if (rest && *rest == '\0') return true;
  }
  return false;
}

const UciOption* OptionSetBy(const char* line, const char*& value) {
  for (const UciOption& option : OPTIONS) {
    value = ValueIn(option, line);
    if (value) return &option;
  }
  return nullptr;
}

const UciOption* OptionSetBy(const char* line) {
  const char* value;
  return OptionSetBy(line, value);
}

// A string is the whole rest of the line (folders such as "C:\Chess\End Games" hold blanks),
// without the white space after it; false when it does not fit its field.
bool StoreText(const UciOption& option, const char* text) {
  size_t length = std::strlen(text);
  while (length > 0 && IsBlank(text[length - 1])) length--;
  if (length > OPTION_TEXT_MAX) {
    SendLine("info string %s longer than %d characters, ignored", option.name, OPTION_TEXT_MAX);
    return false;
  }
  char* field = options.*option.text;
  std::memcpy(field, text, length);
  field[length] = '\0';
  return true;
}

// The value of a restarted option as a "setoption" line gives it; false when a fresh process has
// it already.
bool RestartValue(const UciOption& option, LineText& value) {
  static const EngineOptions FRESH;
  switch (option.type) {
    case SPIN:
      if (options.*option.number == FRESH.*option.number) return false;
      Append(value, "%d", options.*option.number);
      return true;
    case CHECK:
      if (options.*option.check == FRESH.*option.check) return false;
      Append(value, "%s", options.*option.check ? "true" : "false");
      return true;
    case COMBO:
      if (options.*option.number == FRESH.*option.number) return false;
      Append(value, "%s", VarsOf(option)[options.*option.number]);
      return true;
    case STRING:
      if (std::strcmp(options.*option.text, FRESH.*option.text) == 0) return false;
      Append(value, "%s", options.*option.text);
      return true;
    case BUTTON: break;
  }
  return false;
}

void SendDownstreamOption(const char* name, const char* value) {
  LineText line;
  Append(line, "setoption name %s value %s\n", name, value);
  WriteDownstream(line.text);
}

// What a new chain of workers needs to catch up: the tables of the master and the options that
// shape their searches.
void SendRestartLines() {
  if (!context.forwardsDownstream) return;
  WriteDownstream("uci\n");
  LineText hash;
  Append(hash, "%d", hashMb);
  SendDownstreamOption("Hash", hash.text);
  for (const UciOption& option : OPTIONS) {
    LineText value;
    if (option.restarted && RestartValue(option, value)) SendDownstreamOption(option.name, value.text);
  }
  DebugLine("p&p pipe (%d): %s", context.downstreamPipe, "uci\n");
  DebugLine("processes created");
}

// Ends the chain, sets up the tables anew and starts a chain of processCount - 1 workers, which
// are told what they need to catch up.
void RestartChain(int megabytes) {
  StopWorkers();
  ReleaseSharedTables();
  if (!CreateTables(megabytes * 1024)) {
    SendLine("info string Memory problems: I quit!");
    EndProcess(1);
  }
  hashMb = megabytes;
  DebugLine("Using %d Processors", context.processCount);
  StartWorker(context.processCount - 1);
  SendRestartLines();
  RemoveNamesOnceAttached(context.processCount - 1);
}

void ResizeTables(int megabytes) {
  if (!context.isMaster) {
    // A worker opens the master's tables; without them it must not search.
    if (!CreateTables(megabytes * 1024) || !AttachTables()) EndProcess(1);
    NoteTablesAttached();
    return;
  }
  RestartChain(megabytes);
  DebugLine("Hashsize is %d MB", megabytes);
}

// The number of processes, master included; a change restarts the chain at the same table size,
// and so does the same number again once a worker has been lost.
void SetProcessCount(int count) {
  if (context.isMaster) ReportLostWorkers();
  const bool changed = count != context.processCount || !ChainComplete();
  context.processCount = count;
  if (context.isMaster && changed && TablesMapped()) RestartChain(hashMb);
}

}  // namespace

void AnnounceOptions() {
  for (const UciOption& option : OPTIONS) Announce(option);
}

bool NamesOption(const char* line) { return OptionSetBy(line) != nullptr; }

bool NamesNoOption(const char* line) {
  LineText name;
  return NameIn(line, name) && !IsOptionName(name.text);
}

void ReportNoSuchOption(const char* line) {
  LineText name;
  if (NameIn(line, name)) SendLine("info string No such option: %s", name.text);
}

bool OptionHonouredInSearch(const char* line) {
  const UciOption* option = OptionSetBy(line);
  return option && option->inSearch;
}

bool OptionRestartsChain(const char* line) {
  const UciOption* option = OptionSetBy(line);
  return option && option->restartsChain;
}

void SetOption(const char* line) {
  const char* value;
  const UciOption* found = OptionSetBy(line, value);
  if (!found) return;
  const UciOption& option = *found;
  int number = 0;
  switch (option.type) {
    case SPIN:
      number = ClampOption(option.name, values.number, option.low, option.high);
      if (option.number) options.*option.number = number;
      break;
    case CHECK:
      number = std::strcmp(value, "true") == 0;
      if (option.check) options.*option.check = number != 0;
      if (option.onEcho) DebugLine("%s", number ? option.onEcho : option.offEcho);
      break;
    case COMBO:
      number = VarIndex(option, value);
      if (option.number) options.*option.number = number;
      break;
    case STRING:
      if (!StoreText(option, values.wordAt)) return;
      break;
    case BUTTON: break;
  }
  if (option.effect) option.effect(number);
}
