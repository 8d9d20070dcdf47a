#include "frontend/commandloop.h"

#include <cstdlib>
#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "base/pattern.h"
#include "base/random.h"
#include "book/book.h"
#include "frontend/go_command.h"
#include "frontend/polling.h"
#include "frontend/position_command.h"
#include "frontend/query.h"
#include "frontend/uci_options.h"
#include "platform/platform.h"
#include "platform/workerpipes.h"
#include "search/limits.h"
#include "search/clockplan.h"
#include "search/driver.h"
#include "search/searchstate.h"
#include "search/sharedtables.h"
#include "search/transtable.h"
#include "workers/workers.h"

namespace {

char lineBuffer[LINE_BUFFER_MAX + 1];

void Stop(bool inSearch) {
  StopSearch();
  DebugLine(inSearch ? "QEL is stopping" : "QEL got stop while idle");
}

// The line is already on its way down the chain; each process waits until the ones below it
// have ended.
void Quit(bool) {
  AwaitChainEnd();
  EndProcess(0);
}

void PonderHit(bool) { limits.ponder = false; }

// Sent during a search, it is ignored as it always was.
void NewGame(bool inSearch) {
  if (!inSearch) StartNewGame();
}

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
  options.tablebasePieces = 0;
  SeedRandom(SecondsNow());
  SendLine("id name %s", ENGINE_NAME);
  SendLine("id author %s", ENGINE_AUTHOR);
  AnnounceOptions();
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

void ChangeOption(bool) { SetOption(lineBuffer); }

void NoSuchOption(bool) { ReportNoSuchOption(lineBuffer); }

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

// OPTION: a "setoption" line that sets one of the options of the option table; UNKNOWN_OPTION:
// one that names none of them.
enum MatchKind { EXACT, PREFIX, OPTION, UNKNOWN_OPTION };

struct Command {
  const char* text;
  MatchKind kind;
  void (*handle)(bool inSearch);
  bool inSearch;  // honoured during a search; an option says so itself
};

// Tested in this order.
const Command COMMANDS[] = {
    {"stop", EXACT, Stop, true},
    {"quit", EXACT, Quit, true},
    {"ponderhit", EXACT, PonderHit, true},
    {"askinfo", EXACT, AskInfo, true},
    {"debug on", EXACT, DebugOn, true},
    {"debug off", EXACT, DebugOff, true},
    {"request position fen", PREFIX, RequestPosition, true},
    {"isready", PREFIX, IsReady, true},
    {"uci", EXACT, Uci, false},
    {"setoption", OPTION, ChangeOption, false},
    {"setoption", UNKNOWN_OPTION, NoSuchOption, true},
    {"position", PREFIX, Position, false},
    {"go", PREFIX, Go, false},
    {"ucinewgame", EXACT, NewGame, true},
};

bool Matches(const Command& command, const char* line) {
  switch (command.kind) {
    case EXACT: return std::strcmp(line, command.text) == 0;
    case PREFIX: return std::strncmp(line, command.text, std::strlen(command.text)) == 0;
    case OPTION: return NamesOption(line);
    case UNKNOWN_OPTION: return NamesNoOption(line);
  }
  return false;
}

bool HonouredInSearch(const Command& command, const char* line) {
  return command.kind == OPTION ? OptionHonouredInSearch(line) : command.inSearch;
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

// A line that names no command at all (an empty line, a typing error) is ignored
// as it is idle. A command that needs the search stopped first is refused and ignored: the GUI
// must not lose its engine, nor its search, in the middle of a game.
void HandleSearchLine() {
  for (const Command& command : COMMANDS) {
    if (!Matches(command, lineBuffer)) continue;
    if (HonouredInSearch(command, lineBuffer))
      command.handle(true);
    else
      SendLine("info string %s is not allowed while the engine is searching. Send >stop< before doing this.",
               lineBuffer);
    return;
  }
}

}  // namespace

void CommandLoop(bool inSearch) {
  do {
    if (inSearch && (context.isMaster ? PollGuiInput() : PollUpstreamPipe()) == 0) return;
    if (!ReadCommandLine()) continue;
    if (context.isMaster) ReportLostWorkers();
    DebugLine("QEL got %s", lineBuffer);
    // The master restarts its workers itself for some options.
    if (!context.isMaster || !OptionRestartsChain(lineBuffer)) ForwardLine(lineBuffer);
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
