/*
 * Runs a program as a child process with pipes on its standard input and output, and talks to it
 * line by line. StartEngine forks the child, SendToEngine writes to it, and ReadEngineLine cuts
 * its output into lines; the other readers differ only in when they stop. Bytes read but not yet
 * handed out wait in `pending`, which WaitForExit fills as well. WaitForExit collects the exit
 * status and closes the pipes, while the destructor kills a child that was never waited for. The
 * rest finds worker processes through /proc and picks moves and numbers out of UCI lines.
 */
#include "engine_process.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

// mkdtemp replaces the X's in place, so the pattern has to be a writable array. If it fails, the
// path names a folder that should not exist, rather than being empty.
TempDirectory::TempDirectory() {
  char pattern[] = "/tmp/qel-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  path = made ? made : "/nonexistent";
}

TempDirectory::~TempDirectory() {
  // The overload with an error code does not throw for a failed removal, which matters in a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Swaps the default member values into `other`. Both objects are destroyed later, so those
// defaults must mean no child and no open pipe.
EngineProcess::EngineProcess(EngineProcess&& other) noexcept { *this = std::move(other); }

// The two records trade places: what this one held ends with `other`.
EngineProcess& EngineProcess::operator=(EngineProcess&& other) noexcept {
  std::swap(pid, other.pid);
  std::swap(toEngine, other.toEngine);
  std::swap(fromEngine, other.fromEngine);
  std::swap(pending, other.pending);
  std::swap(onTerminal, other.onTerminal);
  std::swap(ended, other.ended);
  return *this;
}

EngineProcess::~EngineProcess() {
  // After WaitForExit the pid is free for the system to reuse, so a kill then could hit an
  // unrelated process. The waitpid below keeps the killed child from staying as a zombie.
  if (pid > 0 && !ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (toEngine >= 0) close(toEngine);
  if (fromEngine >= 0) close(fromEngine);
}

// The steady clock does not jump when the system time is set. Only differences between two calls
// mean anything.
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<LiveProcess> LiveProcesses() {
  std::vector<LiveProcess> processes;
  DIR* folder = opendir("/proc");
  if (!folder) return processes;
  while (const dirent* entry = readdir(folder)) {
    // Entries that are not process folders, such as "self", give 0 and are skipped.
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string path = "/proc/" + std::string(entry->d_name);
    std::ifstream status(path + "/stat");
    std::string statLine;
    std::getline(status, statLine);
    // In the stat line the state letter follows the command name in parentheses; Z is a zombie,
    // which has ended but has not been waited for.
    if (statLine.find(") Z ") != std::string::npos) continue;
    std::ifstream commandLine(path + "/cmdline");
    LiveProcess process{pid, {}};
    // The arguments in cmdline are separated by zero bytes. A process that ends during the scan
    // may be listed with no arguments.
    for (std::string argument; std::getline(commandLine, argument, '\0');)
      if (!argument.empty()) process.arguments.push_back(argument);
    processes.push_back(process);
  }
  closedir(folder);
  return processes;
}

// The underscore keeps master 12 from matching the workers of master 123.
std::string InstancePrefix(int masterPid) { return std::to_string(masterPid) + "_"; }

std::vector<Worker> WorkersOf(int masterPid) {
  std::vector<Worker> workers;
  for (const LiveProcess& process : LiveProcesses()) {
    const std::vector<std::string>& arguments = process.arguments;
    // A worker is known by its command line alone: the engine binary, its index, and a name that
    // starts with the master's prefix.
    if (arguments.size() == 3 && arguments[0] == QEL_BINARY && arguments[2].rfind(InstancePrefix(masterPid), 0) == 0)
      workers.push_back({process.pid, std::atoi(arguments[1].c_str())});
  }
  std::sort(workers.begin(), workers.end(), [](const Worker& a, const Worker& b) { return a.index > b.index; });
  return workers;
}

// Polls every 50 ms and returns the last list seen even when the count is still wrong, so the
// caller must check the size. Only the sleeps count towards the time-out, not the scans.
std::vector<Worker> AwaitWorkers(int masterPid, size_t expected, int timeoutMs) {
  std::vector<Worker> workers = WorkersOf(masterPid);
  for (int waited = 0; workers.size() != expected && waited < timeoutMs; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    workers = WorkersOf(masterPid);
  }
  return workers;
}

EngineProcess StartEngine(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                          const char* binary) {
  int input[2];
  int output[2];
  if (pipe(input) != 0 || pipe(output) != 0) return {};
  EngineProcess engine;
  engine.pid = fork();
  if (engine.pid == 0) {
    dup2(input[0], 0);
    dup2(output[1], 1);
    // The child must drop its copy of the write end of its own input, or it would never see the
    // end of that input.
    close(input[0]);
    close(input[1]);
    close(output[0]);
    close(output[1]);
    // _exit leaves without flushing the output buffers copied from the parent, which would print
    // their text twice. Codes 126 and 127 tell a failed chdir from a failed exec.
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
  }
  // With the write end still open here, reading would never report the end of the child's output.
  close(input[0]);
  close(output[1]);
  engine.toEngine = input[1];
  engine.fromEngine = output[0];
  // Writing to a child that has ended then makes write fail instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  return engine;
}

// write may take only part of the text, hence the loop. A failed write is not reported; the caller
// notices it by the missing answer.
void SendToEngine(EngineProcess& engine, const std::string& line) {
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(engine.toEngine, text.data() + done, text.size() - done);
    if (written <= 0) return;
    done += size_t(written);
  }
}

void CloseEngineInput(EngineProcess& engine) {
  if (engine.toEngine >= 0) close(engine.toEngine);
  // The -1 keeps WaitForExit and the destructor from closing the descriptor a second time.
  engine.toEngine = -1;
}

// Serves lines already in `pending` before it looks at the clock or the pipe. If one read brings
// "a\nb\nc", two calls return a and b, and c waits for its newline. False means a time-out, an
// error or the end of the output, and leaves `line` as it was.
bool ReadEngineLine(EngineProcess& engine, std::string& line, int timeoutMs) {
  const double deadline = NowMs() + timeoutMs;
  for (;;) {
    const size_t newline = engine.pending.find('\n');
    if (newline != std::string::npos) {
      line = engine.pending.substr(0, newline);
      engine.pending.erase(0, newline + 1);
      // Matches colour and cursor sequences, title sequences ended by a bell, and carriage
      // returns, so that terminal output compares like piped output. Being static, it is compiled
      // once.
      static const std::regex consoleControls("\x1b\\[[0-9;?]*[A-Za-z]|\x1b\\][^\x07]*\x07|\r");
      if (engine.onTerminal) line = std::regex_replace(line, consoleControls, "");
      return true;
    }
    const int left = int(deadline - NowMs());
    if (left <= 0) return false;
    pollfd ready{engine.fromEngine, POLLIN, 0};
    if (poll(&ready, 1, left) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(engine.fromEngine, buffer, sizeof buffer);
    if (got <= 0) return false;
    engine.pending.append(buffer, size_t(got));
  }
}

// The time-out applies to each line, so a steady stream can take longer in total. The result ends
// with `last` only if that line came.
std::vector<std::string> ReadUntil(EngineProcess& engine, const std::string& last, int timeoutMs) {
  std::vector<std::string> lines;
  std::string line;
  while (ReadEngineLine(engine, line, timeoutMs)) {
    lines.push_back(line);
    if (line == last) break;
  }
  return lines;
}

// Returns once no full line has come for `quietMs`, or at the end of the output.
std::vector<std::string> ReadForMs(EngineProcess& engine, int quietMs) {
  std::vector<std::string> lines;
  std::string line;
  while (ReadEngineLine(engine, line, quietMs)) lines.push_back(line);
  return lines;
}

// The window is fixed: each read gets only the time left, so steady output cannot prolong it.
std::vector<std::string> ReadDuring(EngineProcess& engine, int ms) {
  const double deadline = NowMs() + ms;
  std::vector<std::string> lines;
  std::string line;
  for (int left = ms; left > 0; left = int(deadline - NowMs())) {
    if (!ReadEngineLine(engine, line, left)) break;
    lines.push_back(line);
  }
  return lines;
}

// One deadline covers all the lines, unlike in ReadUntil. After a time-out the last line lacks the
// prefix, which the caller has to check.
std::vector<std::string> ReadUntilPrefix(EngineProcess& engine, const std::string& prefix, int timeoutMs) {
  const double deadline = NowMs() + timeoutMs;
  std::vector<std::string> lines;
  std::string line;
  for (int left = timeoutMs; left > 0; left = int(deadline - NowMs())) {
    if (!ReadEngineLine(engine, line, left)) break;
    lines.push_back(line);
    if (line.starts_with(prefix)) break;
  }
  return lines;
}

std::vector<std::string> Exchange(EngineProcess& engine, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) SendToEngine(engine, line);
  // The engine answers readyok after the lines before it, so this marks where their replies end
  // without waiting for silence.
  SendToEngine(engine, "isready");
  std::vector<std::string> reply = ReadUntil(engine, "readyok");
  if (!reply.empty() && reply.back() == "readyok") reply.pop_back();
  return reply;
}

EngineProcess StartUciEngine(const std::vector<std::string>& arguments, const std::string& workingDirectory) {
  EngineProcess engine = StartEngine(arguments, workingDirectory);
  SendToEngine(engine, "uci");
  const std::vector<std::string> reply = ReadUntil(engine, "uciok");
  // A fatal assertion needs a function returning void, so a failed handshake is recorded and the
  // test goes on.
  EXPECT_TRUE(!reply.empty() && reply.back() == "uciok") << "no uciok";
  return engine;
}

EngineProcess StartEngineWithoutBook() {
  EngineProcess engine = StartUciEngine();
  SendToEngine(engine, "setoption name OwnBook value false");
  return engine;
}

void Quit(EngineProcess& engine) {
  SendToEngine(engine, "quit");
  EXPECT_EQ(WaitForExit(engine), 0);
}

// Waits up to 10 ms for output and keeps what comes; false at the end of the output.
bool KeepOutput(EngineProcess& engine) {
  pollfd ready{engine.fromEngine, POLLIN, 0};
  // No output within 10 ms still counts as open; only a closed descriptor or a failed or empty
  // read gives false.
  if (engine.fromEngine < 0 || poll(&ready, 1, 10) <= 0) return engine.fromEngine >= 0;
  char buffer[4096];
  const ssize_t got = read(engine.fromEngine, buffer, sizeof buffer);
  if (got > 0) engine.pending.append(buffer, size_t(got));
  return got > 0;
}

// Returns the exit code, 128 plus the signal number (137 for SIGKILL), or -1 if the child had to
// be killed at the deadline. Call it once per child, since the pid is given up here.
int WaitForExit(EngineProcess& engine, int timeoutMs) {
  const double deadline = NowMs() + timeoutMs;
  int status = 0;
  bool outputOpen = true;
  while (waitpid(engine.pid, &status, WNOHANG) != engine.pid) {
    if (NowMs() > deadline) {
      kill(engine.pid, SIGKILL);
      waitpid(engine.pid, &status, 0);
      status = -1;
      break;
    }
    // A child writing into a full pipe would never exit, so its output is moved to `pending`
    // meanwhile. The wait inside KeepOutput paces the loop until the output ends; then the sleep
    // does.
    if (outputOpen) outputOpen = KeepOutput(engine);
    if (!outputOpen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  engine.ended = true;
  CloseEngineInput(engine);
  if (engine.fromEngine >= 0) close(engine.fromEngine);
  engine.fromEngine = -1;
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines)
    if (line.starts_with(prefix)) return true;
  return false;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Compares whole words: in "info depth 12 score cp 34", the key "cp" gives 34. A missing key gives
// -1, the same as a real value of -1, and a word after the key that is no number makes stoll
// throw.
long long NumberAfter(const std::string& line, const std::string& key) {
  const std::vector<std::string> words = Words(line);
  for (size_t i = 0; i + 1 < words.size(); i++)
    if (words[i] == key) return std::stoll(words[i + 1]);
  return -1;
}

// From "bestmove e2e4 ponder e7e5" this takes e2e4; other lines give an empty string.
std::string BestMoveOf(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  return words.size() >= 2 && words[0] == "bestmove" ? words[1] : "";
}

bool IsRootReport(const std::string& line) { return line.starts_with("info score ") && Contains(line, " pv"); }

std::vector<std::string> PvOf(const std::string& line) {
  const size_t at = line.find(" pv");
  // Skips the three characters of " pv"; the words after it are the moves, possibly none.
  return at == std::string::npos ? std::vector<std::string>{} : Words(line.substr(at + 3));
}

std::string FirstPvMove(const std::string& line) {
  const std::vector<std::string> moves = PvOf(line);
  return moves.empty() ? "" : moves[0];
}

std::string LastRootReport(const std::vector<std::string>& lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (IsRootReport(*line)) return *line;
  return "";
}

std::string AwaitBestMove(EngineProcess& engine, int timeoutMs) {
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove ", timeoutMs);
  // After a time-out the last line is some other output, and BestMoveOf turns it into an empty
  // string.
  return lines.empty() ? "" : BestMoveOf(lines.back());
}

// The error code replaces exceptions, so a missing folder gives an empty list. The names come in
// no particular order.
std::vector<std::string> EntriesOf(const std::filesystem::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
    if (entry->path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry->path().filename());
  return names;
}
