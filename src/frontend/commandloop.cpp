#include "frontend/commandloop.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "book/book.h"
#include "base/pattern.h"
#include "base/random.h"
#include "frontend/go_command.h"
#include "frontend/polling.h"
#include "frontend/position_command.h"
#include "frontend/query.h"
#include "platform/platform.h"
#include "platform/workerpipes.h"
#include "search/limits.h"
#include "search/timeman.h"
#include "search/transtable.h"
#include "tablebase/tablebase.h"
#include "workers/workers.h"

namespace {

char lineBuffer[LINE_BUFFER_MAX + 1];
PatternValues values;
int hashMb;  // the size of the tables in force, kept for a restart with another process count

// Workers that have not mapped the new tables by then are not coming.
constexpr int ATTACH_TIMEOUT_MS = 5000;

const char* const UCI_IDENTITY[] = {
    "id name QEL 5 for Morva",
    "id author Talvenor",
    "option name NalimovPath type string default <empty>",
    "option name ClearHash type button",
    "option name MultiPV type spin default 1 min 1 max 64",
    "option name NalimovCache type spin default 1 min 1 max 64",
    "option name Hash type spin default 0 min 0 max 1024",
    "option name Nullmove type check default true",
    "option name Material only type check default false",
    "option name Ponder type check default true",
    "option name UseNalimov type check default true",
    "option name Brute Force type check default false",
    "option name OwnBook type check default true",
};

// A spin value outside its announced range is held to the range, and the GUI is told.
int ClampOption(const char* name, int value, int low, int high) {
  if (value >= low && value <= high) return value;
  const int clamped = value < low ? low : high;
  SendLine("info string %s %d is outside %d to %d, using %d", name, value, low, high, clamped);
  return clamped;
}

void InitTablebasesWithCache(int cacheKb) {
  tablebasePieces = InitTablebases(cacheKb);
  DebugLine("QEL found %d piece Nalimov EGTB", tablebasePieces);
}

void Stop(bool inSearch) {
  searching = 0;
  extensionState = 1;
  DebugLine(inSearch ? "QEL is stopping" : "QEL got stop while idle");
}

// The line is already on its way down the chain; each process waits until the ones below it
// have ended.
void Quit(bool) {
  AwaitChainEnd();
  EndProcess(0);
}

// The names of the shared tables exist only until every process of the instance has mapped them:
// the memory lives on while it is mapped, and an engine that is killed leaves nothing behind.
void RemoveNamesOnceAttached(int workers) {
  for (int waited = 0; AttachedWorkers() < workers && context.forwardsDownstream && waited < ATTACH_TIMEOUT_MS;
       waited++)
    SleepMs(1);
  RemoveTableNames();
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
  DebugLine("Using %d Processors", processCount);
  StartWorker(processCount - 1);
  SendRestartLines(megabytes);
  RemoveNamesOnceAttached(processCount - 1);
}

void PonderHit(bool) { limits.ponder = false; }

void SetMultiPv(bool) { options.multiPv = ClampOption("MultiPV", values.number, 1, 64); }

void AskInfo(bool) { SendLine("unknowncommand %s", lineBuffer); }

void DebugOn(bool) { options.debugMode = true; }

void DebugOff(bool) { options.debugMode = false; }

void RequestPosition(bool) {
  DebugLine("Request move for fen: %s", lineBuffer + 20);
  constexpr size_t PREFIX_LENGTH = sizeof "request position fen " - 1;
  AnswerPositionQuery(std::strlen(lineBuffer) >= PREFIX_LENGTH ? lineBuffer + PREFIX_LENGTH : "");
}

void IsReady(bool inSearch) {
  if (!inSearch) PrepareBook();
  SendLine("readyok");
}

void Uci(bool) {
  tablebasePieces = 0;
  SeedRandom(SecondsNow());
  for (const char* line : UCI_IDENTITY) SendLine("%s", line);
  // Listed after the others, so that a GUI that reads those sees them unchanged.
  SendLine("option name Threads type spin default %d min 1 max %d", defaultProcessCount, MAX_PROCESS_COUNT);
  SendLine("option name Clock Reserve type spin default %d min 0 max %d", DEFAULT_CLOCK_RESERVE_MS,
           DEFAULT_CLOCK_RESERVE_MS);
  // A repeated "uci" keeps the tables this process holds (CreateTables succeeds); a false result
  // is a real failure with nothing mapped, and the engine must not search without tables.
  if (!CreateTables(0)) {
    SendLine("info string Memory problems. I quit!");
    EndProcess(1);
  }
  // Without workers every process of the instance has the tables now.
  if (context.isMaster && !context.forwardsDownstream) RemoveTableNames();
  SendLine("uciok");
}

void NalimovPathOff(bool) {
  options.nalimovPath[0] = '\0';
  tablebasePieces = 0;
  DebugLine("Nalimov EGTB turned off");
}

void NalimovCache(bool) {
  options.nalimovCacheMb = ClampOption("NalimovCache", values.number, 1, 64);
  DebugLine("->NalimovCache is %d MB", options.nalimovCacheMb);
  DebugLine("NalimovPath is %s", options.nalimovPath);
  InitTablebasesWithCache(options.nalimovCacheMb * 1024);
}

// The path is the whole rest of the line (folders such as "C:\Chess\End Games" hold blanks),
// without the white space after it.
void NalimovPath(bool) {
  size_t length = std::strlen(values.wordAt);
  while (length > 0 && std::isspace(static_cast<unsigned char>(values.wordAt[length - 1]))) length--;
  if (length > NALIMOV_PATH_MAX) {
    SendLine("info string NalimovPath longer than %d characters, ignored", NALIMOV_PATH_MAX);
    return;
  }
  std::memcpy(options.nalimovPath, values.wordAt, length);
  options.nalimovPath[length] = '\0';
  DebugLine("NalimovCache is %d MB", options.nalimovCacheMb);
  DebugLine("->NalimovPath is %s", options.nalimovPath);
  if (std::strcmp(options.nalimovPath, "<empty>") != 0 && !IsFolder(options.nalimovPath))
    SendLine("info string NalimovPath %s is no folder", options.nalimovPath);
  InitTablebasesWithCache(options.nalimovCacheMb ? options.nalimovCacheMb * 1024 : 1024);
}

void Hash(bool) {
  const int megabytes = ClampOption("Hash", values.number, 0, 1024);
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
void Threads(bool) {
  const int count = ClampOption("Threads", values.number, 1, MAX_PROCESS_COUNT);
  if (context.isMaster) ReportLostWorkers();
  if (!context.isMaster || (count == processCount && ChainComplete())) {
    processCount = count;
    return;
  }
  processCount = count;
  if (TablesMapped()) RestartChain(hashMb);
}

void ClockReserve(bool) {
  options.clockReserveMs = ClampOption("Clock Reserve", values.number, 0, DEFAULT_CLOCK_RESERVE_MS);
  DebugLine("Clock Reserve is %d ms", options.clockReserveMs);
}

void OwnBookOn(bool) {
  options.ownBook = true;
  DebugLine("OwnBook on");
}
void OwnBookOff(bool) {
  options.ownBook = false;
  DebugLine("OwnBook off");
}
void UseNalimovOn(bool) {
  options.useNalimov = true;
  DebugLine("Tablebases on");
}
void UseNalimovOff(bool) {
  options.useNalimov = false;
  DebugLine("TableBases off");
}
void NullmoveOn(bool) {
  options.nullMove = true;
  DebugLine("Nullmove on");
}
void NullmoveOff(bool) {
  options.nullMove = false;
  DebugLine("Nullmove off");
}
void MaterialOnlyOn(bool) {
  options.materialOnly = true;
  DebugLine("material only on");
}
void MaterialOnlyOff(bool) {
  options.materialOnly = false;
  DebugLine("material only off");
}

void ClearHash(bool) {
  ClearEvalCaches();
  ClearTransTables();
  DebugLine("Hash cleared");
}

// The board's tables are built by "uci"; before it a position or a search has nothing to run on.
bool TablesReady() {
  if (TablesMapped()) return true;
  SendLine("info string %s needs uci first, ignored", lineBuffer);
  return false;
}

void Position(bool) {
  if (TablesReady()) HandlePosition(lineBuffer);
}

void Go(bool) {
  if (TablesReady()) HandleGo(lineBuffer);
}

enum MatchKind { EXACT, PREFIX, PATTERN };

struct Command {
  const char* text;
  MatchKind kind;
  void (*handle)(bool inSearch);
};

// Tested in this order. Only the first SEARCH_COMMANDS rows are honoured during a search.
const Command COMMANDS[] = {
    {"stop", EXACT, Stop},
    {"quit", EXACT, Quit},
    {"ponderhit", EXACT, PonderHit},
    {"setoption name MultiPV value %d", PATTERN, SetMultiPv},
    {"askinfo", EXACT, AskInfo},
    {"debug on", EXACT, DebugOn},
    {"debug off", EXACT, DebugOff},
    {"request position fen", PREFIX, RequestPosition},
    {"isready", PREFIX, IsReady},
    {"uci", EXACT, Uci},
    {"setoption name NalimovPath value <empty>", PATTERN, NalimovPathOff},
    {"setoption name NalimovCache value %d", PATTERN, NalimovCache},
    {"setoption name NalimovPath value %s", PATTERN, NalimovPath},
    {"setoption name Hash value %d", PATTERN, Hash},
    {"setoption name OwnBook value true", EXACT, OwnBookOn},
    {"setoption name OwnBook value false", EXACT, OwnBookOff},
    {"setoption name UseNalimov value true", EXACT, UseNalimovOn},
    {"setoption name UseNalimov value false", EXACT, UseNalimovOff},
    {"setoption name Nullmove value true", EXACT, NullmoveOn},
    {"setoption name Nullmove value false", EXACT, NullmoveOff},
    {"setoption name Material only value true", EXACT, MaterialOnlyOn},
    {"setoption name Material only value false", EXACT, MaterialOnlyOff},
    {"setoption name ClearHash", EXACT, ClearHash},
    {"setoption name Threads value %d", PATTERN, Threads},
    {"setoption name Clock Reserve value %d", PATTERN, ClockReserve},
    {"position", PREFIX, Position},
    {"go", PREFIX, Go},
};
constexpr int SEARCH_COMMANDS = 9;

bool Matches(const Command& command, const char* line) {
  switch (command.kind) {
    case EXACT: return std::strcmp(line, command.text) == 0;
    case PREFIX: return std::strncmp(line, command.text, std::strlen(command.text)) == 0;
    case PATTERN: return MatchPattern(line, command.text, values);
  }
  return false;
}

// White space before a command is no part of it ("  isready" is "isready").
void DropLeadingBlanks() {
  size_t start = 0;
  while (lineBuffer[start] == ' ' || lineBuffer[start] == '\t') start++;
  if (start > 0) std::memmove(lineBuffer, lineBuffer + start, std::strlen(lineBuffer + start) + 1);
}

// Reads the next line into lineBuffer; false when the line was too long and has been dropped.
bool ReadCommandLine() {
  switch (ReadInputLine(lineBuffer, sizeof lineBuffer)) {
    case LINE_READ: DropLeadingBlanks(); return true;
    case LINE_TOO_LONG: SendLine("info string line longer than %d characters ignored", LINE_BUFFER_MAX); return false;
    case INPUT_ENDED:
      // A worker whose upstream process died while the master runs joins the chain again.
      if (RejoinChain()) return false;
      // The GUI (or, for a worker, the master) went away without "quit": leave the same way. A
      // worker also removes what the instance may have left behind.
      if (!context.isMaster) {
        RemoveTableNames();
        RemoveWorkerPipes(context.instanceName);
      }
      WriteDownstream("quit\n");
      Quit(false);
  }
  return false;
}

void HandleIdleLine() {
  for (const Command& command : COMMANDS)
    if (Matches(command, lineBuffer)) command.handle(false);
}

// A line that names no command at all (an empty line, "ucinewgame", a typing error) is ignored
// as it is idle: the GUI must not lose its engine in the middle of a game. Only a command that
// needs the search stopped first is refused.
void HandleSearchLine() {
  for (int row = 0; row < SEARCH_COMMANDS; row++)
    if (Matches(COMMANDS[row], lineBuffer)) {
      COMMANDS[row].handle(true);
      return;
    }
  bool named = false;
  for (const Command& command : COMMANDS) named = named || Matches(command, lineBuffer);
  if (!named) return;
  SendLine("info string %s is not allowed while the engine is searching. Send >stop< before doing this.", lineBuffer);
  EndProcess(1);
}

}  // namespace

void CommandLoop(bool inSearch) {
  do {
    if (inSearch && (context.isMaster ? PollGuiInput() : PollUpstreamPipe()) == 0) return;
    if (!ReadCommandLine()) continue;
    if (context.isMaster) ReportLostWorkers();
    DebugLine("QEL got %s", lineBuffer);
    ForwardLine(lineBuffer);
    if (inSearch)
      HandleSearchLine();
    else
      HandleIdleLine();
  } while (!inSearch);
}

void EndProcess(int exitCode) {
  ReleaseSharedTables();
  ClosePipe(context.downstreamPipe);
  ClosePipe(context.upstreamPipe);
  std::exit(exitCode);
}
