// Operating-system services behind the engine's own small functions. The build compiles one
// backend folder (posix/ or win32/) beside the files here that both share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Milliseconds of a monotonic clock.
double TickCountMs();
void SleepMs(int milliseconds);
// Wall-clock seconds, for seeding the random generator.
uint32_t SecondsNow();
// CPU time of the calling thread, in units of 100 ns.
void ThreadCpuTimes(int64_t& kernel, int64_t& user);
int ProcessId();
// Bytes from the system's source of unpredictable numbers; false when it gives none.
bool UnpredictableBytes(void* buffer, size_t length);

// Writes the bytes to standard output with one write.
void WriteStandardOutput(const char* data, size_t length);

// For a tool that runs searches: the engine's lines are dropped from then on (the tool's own
// printf output still goes out).
void SilenceEngineOutput();

enum InputResult { LINE_READ, LINE_TOO_LONG, INPUT_ENDED };

// Where the lines come from: standard input (the default), or a worker's upstream pipe, given
// by the number that ConnectToUpstream returned.
void ReadInputFrom(int pipe);

// Reads one line of input without its end: LF, CR LF or a lone CR.
// A line that does not fit `capacity` - 1 characters is consumed whole and reported as too long.
InputResult ReadInputLine(char* line, int capacity);

// Bytes of input waiting without blocking, counting those the reader already holds, once they
// hold a whole line (0 for half a line); a hang-up or a failed query counts as 1 so that the
// reader runs and sees the end.
int PendingInputBytes();

// Whether the path names an existing folder.
bool IsFolder(const char* path);

enum DataFileResult { DATA_FILE_OPENED, DATA_FILE_MISSING, DATA_FILE_REFUSED };

// What tells one state of a data file from another: the same file (not a new one under the name),
// the same size and the same time of its last change. A change within the last two seconds may
// not show in that time (the system's clock for files is coarse), so the state is settled only
// once it is older.
struct DataFileVersion {
  uint64_t identity = 0;
  int64_t bytes = 0;
  int64_t changed = 0;
  bool settled = false;
};

inline bool SameVersion(const DataFileVersion& a, const DataFileVersion& b) {
  return a.identity == b.identity && a.bytes == b.bytes && a.changed == b.changed;
}

// Opens a file of data for reading without ever blocking: only a regular file (also behind a link)
// of at most `maxBytes` is opened, and `version` tells its state; a FIFO, a device, a folder or a
// larger file is refused.
DataFileResult OpenDataFile(const char* path, int64_t maxBytes, std::FILE*& file, DataFileVersion& version);

// A closed output no longer kills the process (writes just fail), and an interrupt, hang-up or
// termination, and a fault (SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL; on Windows: Ctrl+C,
// Ctrl+Break, closing the console) run `cleanup` before the process ends with the usual status of
// that event.
void HandleTerminationSignals(void (*cleanup)());

// What joins the folders of a path list: ':' on POSIX, ';' on Windows (where ':' follows a drive
// letter).
extern const char PATH_LIST_SEPARATOR;

// The folder for temporary files: $TMPDIR when it is an absolute path of at most 200 characters,
// else /tmp; on Windows the system's (GetTempPath), "" when it has none of at most 200 characters.
const char* TemporaryFolder();

// For the tablebase links: makes a new folder "<TemporaryFolder>/<prefix>XXXXXX" with an
// unpredictable ending, ours alone (POSIX: mode 0700; Windows: an access list of this user alone)
// from the moment it exists, and writes its path into `path`. Nullptr when it was made, else why
// not.
const char* CreatePrivateFolder(const char* prefix, char* path, int capacity);
// Removes a file, a link or an empty folder; safe to call from a signal handler (Windows: from
// the console control handler). On Windows a file that a library still holds open stays.
void RemovePath(const char* path);

// Plain data of the parent that the child of RunIsolated reads: a global object of the program
// (never memory of the heap or the stack). A forked child has it anyway; on Windows the child is
// the program started again, and these bytes are copied into it before `work` runs.
struct IsolatedState {
  void* data;
  size_t bytes;
};

// For the tablebase check. Runs `work` in a short-lived child process that may fault without
// harm: it handles no signal (no console event) and writes nothing to standard output. `work`
// tells its progress with ReportFromChild; the last line it reported ends up in `lastLine`. True
// when `work` returned; false when the child died, or reported nothing for `quietLimitMs` and was
// killed.
bool RunIsolated(void (*work)(), int quietLimitMs, char* lastLine, int capacity, const IsolatedState* state = nullptr,
                 int stateCount = 0);
// In the child of RunIsolated: one line of progress for the parent.
void ReportFromChild(const char* line);
// Runs `work` for the slots 0 to count - 1 (at most ISOLATED_SIDE_BY_SIDE_MAX) at once, each in a
// child as RunIsolated does, with `*slot` set to the child's slot (on Windows `slot` must lie in
// one of the parts of `state`), and hands every line a child reports to `onLine` as it comes. A
// child silent for `quietLimitMs` is killed, and so is every child still running after
// `totalLimitMs`. completed[slot] tells whether its work returned.
constexpr int ISOLATED_SIDE_BY_SIDE_MAX = 16;
void RunIsolatedSideBySide(void (*work)(), int* slot, int count, int quietLimitMs, int totalLimitMs,
                           void (*onLine)(int slot, const char* line), bool* completed,
                           const IsolatedState* state = nullptr, int stateCount = 0);

// Reads `bytes` bytes at `offset` of an open file (any size of file); false when they are not all
// there.
bool ReadFileAt(std::FILE* file, uint64_t offset, void* buffer, size_t bytes);

// For a library that writes to standard error what is no fault: from CatchStandardError on, what
// goes to standard error is held back; PassOnStandardError puts the real stream back and passes
// on every line held that does not begin with `noise`. A caught stream is -1 when nothing could be
// held back (the lines then went out as they came; always on Windows, where the library writes
// only real failures).
int CatchStandardError();
void PassOnStandardError(int caught, const char* noise);

// Removes the folders "<TemporaryFolder>/<prefix><pid>..." (the pid followed by '-' or
// '_') that are this user's and whose process no longer runs, with the links, FIFOs and files in
// them: what an engine that was killed left behind. POSIX only; on Windows nothing yet (a table
// folder that a killed program left stays in the temporary folder).
void RemoveStaleFolders(const char* prefix);
// Windows: true when this process is a child that RunIsolated started, which has then run its
// work; the program ends at once with `exitCode`. A program that runs RunIsolated asks this first
// thing in main. Always false on POSIX, where the child forks.
bool RunIsolatedChild(int argc, char** argv, int& exitCode);

// POSIX only, for the Syzygy probing library, whose names clash with the Gaviota library's: a
// shared library loaded apart from the libraries the program links (nullptr when it cannot be
// loaded), and the address of one of its names (nullptr when it has none). The Windows build
// links the library in, with its names renamed.
void* OpenSharedLibrary(const char* name);
void* SharedLibrarySymbol(void* library, const char* name);

// POSIX only, for a tool that runs copies of itself: starts this program again with `arguments`
// (nullptr-ended, at most SPAWN_ARGUMENTS_MAX, the program's name not among them), sharing its
// standard streams and its process group. The process id, or -1.
constexpr int SPAWN_ARGUMENTS_MAX = 62;
int SpawnSelf(char* const* arguments);
// Whether a copy that SpawnSelf started has ended, without waiting; then `exitCode` is its exit
// status (128 + the signal that ended it, -1 when it cannot be told).
bool SpawnedEnded(int processId, int& exitCode);
