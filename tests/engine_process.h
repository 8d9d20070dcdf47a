// Drives a real qel process over pipes, with a time-out on every exchange.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// A test that fails before its engine has ended leaves no process behind: the engine is killed
// and reaped when its record goes out of scope.
struct EngineProcess {
  int pid = -1;
  int toEngine = -1;
  int fromEngine = -1;
  std::string pending;      // bytes read but not yet returned as lines
  bool onTerminal = false;  // lines come with a console's cursor sequences and carriage returns
  bool ended = false;       // reaped by WaitForExit

  EngineProcess() = default;
  EngineProcess(EngineProcess&& other) noexcept;
  EngineProcess& operator=(EngineProcess&& other) noexcept;
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;
  ~EngineProcess();
};

// A new empty folder under /tmp, removed with everything in it at the end of its scope.
struct TempDirectory {
  std::filesystem::path path;
  TempDirectory();
  ~TempDirectory();
};

// Starts `binary` with `arguments` in `workingDirectory` (empty: the current one).
EngineProcess StartEngine(const std::vector<std::string>& arguments = {}, const std::string& workingDirectory = "",
                          const char* binary = QEL_BINARY);
void SendToEngine(EngineProcess& engine, const std::string& line);
// Closes the engine's standard input, as a GUI that goes away does.
void CloseEngineInput(EngineProcess& engine);
// The next line, or false after `timeoutMs` without one or at end of output.
bool ReadEngineLine(EngineProcess& engine, std::string& line, int timeoutMs = 5000);
// Lines until one equal to `last` (included); stops early on a time-out.
std::vector<std::string> ReadUntil(EngineProcess& engine, const std::string& last, int timeoutMs = 5000);
// Every line written within `quietMs` of the previous one.
std::vector<std::string> ReadForMs(EngineProcess& engine, int quietMs);
// Every line written within the next `ms` milliseconds; fewer when the output ends.
std::vector<std::string> ReadDuring(EngineProcess& engine, int ms);
// Lines up to the first that begins with `prefix` (included), within `timeoutMs` in all.
std::vector<std::string> ReadUntilPrefix(EngineProcess& engine, const std::string& prefix, int timeoutMs);
// Sends the lines, then "isready", and returns what came before "readyok".
std::vector<std::string> Exchange(EngineProcess& engine, const std::vector<std::string>& lines);
// A started engine that has answered "uci".
EngineProcess StartUciEngine(const std::vector<std::string>& arguments = {}, const std::string& workingDirectory = "");
// A started engine that has answered "uci" and will not answer from an opening book.
EngineProcess StartEngineWithoutBook();
// Sends "quit" and expects the engine to end with exit code 0.
void Quit(EngineProcess& engine);
// Milliseconds of a steady clock.
double NowMs();

// A live process (zombies left out) and the non-empty words of its command line.
struct LiveProcess {
  int pid;
  std::vector<std::string> arguments;
};
std::vector<LiveProcess> LiveProcesses();
// A worker of a master: its process and its index in the chain.
struct Worker {
  int pid;
  int index;
};
// The names of a master's instances begin with its process id and '_'.
std::string InstancePrefix(int masterPid);

// The entries of a folder whose names begin with `prefix`.
std::vector<std::string> EntriesOf(const std::filesystem::path& folder, const std::string& prefix);
// The live processes started as workers of this master, highest index first.
std::vector<Worker> WorkersOf(int masterPid);
// Waits up to `timeoutMs` for the master's workers to be `expected` in number.
std::vector<Worker> AwaitWorkers(int masterPid, size_t expected, int timeoutMs = 3000);

// Exit code after the process ends, -1 if it does not end within `timeoutMs` (it is then killed),
// or 128 + signal when a signal ended it. Output that comes meanwhile is kept in `pending`, so that
// an engine never blocks on a full pipe.
int WaitForExit(EngineProcess& engine, int timeoutMs = 5000);

// ---- The engine's lines ---------------------------------------------------------------------------

bool Contains(const std::string& text, const std::string& part);
bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& prefix);
// The words of a text, split at white space.
std::vector<std::string> Words(const std::string& text);
// The number after the word `key` of a line, -1 if there is none.
long long NumberAfter(const std::string& line, const std::string& key);
// The move of a best-move line without its ponder move; empty for any other line.
std::string BestMoveOf(const std::string& line);
// A root report of the search: a score with its principal variation.
bool IsRootReport(const std::string& line);
// The moves after "pv" of a root report.
std::vector<std::string> PvOf(const std::string& line);
// The first of them, empty if there is none.
std::string FirstPvMove(const std::string& line);
// The root report closest before the end of `lines`, empty if there is none.
std::string LastRootReport(const std::vector<std::string>& lines);
// The move of the next best-move line, empty when none comes within `timeoutMs`.
std::string AwaitBestMove(EngineProcess& engine, int timeoutMs);

// A sanitizer build (build/sanitize) cannot keep two things that some tests need: a limit on the
// address space (AddressSanitizer reserves terabytes for its shadow memory) and the speed of the
// release build on a clock of a few milliseconds a move. Those tests skip there.
#ifdef __SANITIZE_ADDRESS__
constexpr bool SANITIZED_BUILD = true;
#else
constexpr bool SANITIZED_BUILD = false;
#endif
constexpr bool ADDRESS_SPACE_LIMITS_HOLD = !SANITIZED_BUILD;
constexpr char NO_ADDRESS_SPACE_LIMIT[] =
    "needs an address-space limit, which AddressSanitizer's shadow memory cannot keep";
constexpr char NEEDS_RELEASE_SPEED[] = "needs the release build's speed on a clock of a few milliseconds a move";
