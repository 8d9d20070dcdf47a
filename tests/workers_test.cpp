// The chain of worker processes of an engine built for three processes.
#include <gtest/gtest.h>
#include <signal.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"

namespace {

struct Worker {
  int pid;
  int index;
};

// The live processes started as workers of this instance (arguments: index, instance name).
std::vector<Worker> WorkersOf(int masterPid) {
  std::vector<Worker> workers;
  DIR* processes = opendir("/proc");
  if (!processes) return workers;
  while (const dirent* entry = readdir(processes)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream file("/proc/" + std::string(entry->d_name) + "/cmdline");
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
    std::ifstream status("/proc/" + std::string(entry->d_name) + "/stat");
    std::string statLine;
    std::getline(status, statLine);
    const bool zombie = statLine.find(") Z ") != std::string::npos;
    if (!zombie && arguments.size() == 3 && arguments[0] == QEL_THREE_PROCESS_BINARY &&
        arguments[2] == std::to_string(masterPid))
      workers.push_back({pid, std::atoi(arguments[1].c_str())});
  }
  closedir(processes);
  std::sort(workers.begin(), workers.end(), [](const Worker& a, const Worker& b) { return a.index > b.index; });
  return workers;
}

// Waits up to `timeoutMs` for the instance's workers to be `expected` in number.
std::vector<Worker> AwaitWorkers(int masterPid, size_t expected, int timeoutMs = 3000) {
  std::vector<Worker> workers = WorkersOf(masterPid);
  for (int waited = 0; workers.size() != expected && waited < timeoutMs; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    workers = WorkersOf(masterPid);
  }
  return workers;
}

bool NothingOfTheInstanceLeft(int masterPid) {
  const std::string prefix = "qel_" + std::to_string(masterPid) + "_";
  bool clean = true;
  if (DIR* shm = opendir("/dev/shm")) {
    while (const dirent* entry = readdir(shm))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) clean = false;
    closedir(shm);
  }
  struct stat status;
  const char* base = getenv("TMPDIR");
  const std::string folder = std::string(base && base[0] == '/' ? base : "/tmp") + "/qel-" + std::to_string(masterPid);
  return clean && stat(folder.c_str(), &status) != 0;
}

bool NothingLeftWithin(int masterPid, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (WorkersOf(masterPid).empty() && NothingOfTheInstanceLeft(masterPid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Node count that worker `slot` published in the statistics block.
int64_t WorkerNodes(int masterPid, int slot) {
  const std::string path = "/dev/shm/qel_" + std::to_string(masterPid) + "_share_entry";
  const int block = open(path.c_str(), O_RDONLY);
  int64_t nodes = -1;
  if (block >= 0 && pread(block, &nodes, sizeof nodes, off_t(8 * slot)) != sizeof nodes) nodes = -1;
  if (block >= 0) close(block);
  return nodes;
}

EngineProcess StartChain() {
  EngineProcess engine = StartEngine({}, "", QEL_THREE_PROCESS_BINARY);
  SendToEngine(engine, "uci");
  ReadUntil(engine, "uciok");
  SendToEngine(engine, "setoption name Hash value 4");
  SendToEngine(engine, "isready");
  EXPECT_EQ(ReadUntil(engine, "readyok").back(), "readyok");
  return engine;
}

// Whether any process has stored an evaluation in the shared caches.
bool CachesHoldEvaluations(int masterPid) {
  for (const char* suffix : {"_wptable", "_bptable"}) {
    std::ifstream cache("/dev/shm/qel_" + std::to_string(masterPid) + suffix, std::ios::binary);
    for (char byte; cache.get(byte);)
      if (byte != 0) return true;
  }
  return false;
}

void SearchUntilBestMove(EngineProcess& engine, const std::string& go) {
  SendToEngine(engine, go);
  std::string line;
  bool answered = false;
  while (!answered && ReadEngineLine(engine, line, 10000)) answered = line.rfind("bestmove", 0) == 0;
  EXPECT_TRUE(answered) << go;
}

TEST(Workers, HashChangeBuildsTheChainFromTheTop) {
  EngineProcess engine = StartChain();
  const std::vector<Worker> workers = AwaitWorkers(engine.pid, 2);
  ASSERT_EQ(workers.size(), 2u);
  EXPECT_EQ(workers[0].index, 2);
  EXPECT_EQ(workers[1].index, 1);
  SendToEngine(engine, "quit");
  EXPECT_EQ(WaitForExit(engine), 0);
  EXPECT_TRUE(NothingLeftWithin(engine.pid, 2000));
}

TEST(Workers, EveryProcessSearchesAndOnlyTheMasterAnswers) {
  EngineProcess engine = StartChain();
  SendToEngine(engine, "position startpos moves e2e4");
  SendToEngine(engine, "go movetime 1500");
  std::vector<std::string> lines;
  std::string line;
  while (ReadEngineLine(engine, line, 5000)) {
    lines.push_back(line);
    if (line.rfind("bestmove", 0) == 0) break;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
  // Both workers searched the position into the shared tables and counted their nodes.
  EXPECT_GT(WorkerNodes(engine.pid, 1), 0);
  EXPECT_GT(WorkerNodes(engine.pid, 2), 0);
  // The load sums the three processes, far above what a GUI reads as per mille: it is held there.
  const auto load = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("info cpuload ", 0) == 0; });
  ASSERT_NE(load, lines.end());
  EXPECT_EQ(std::atoi(load->c_str() + 13), 1000);
  // No second answer comes from a worker.
  EXPECT_FALSE(ReadEngineLine(engine, line, 500));
  SendToEngine(engine, "quit");
  EXPECT_EQ(WaitForExit(engine), 0);
  EXPECT_TRUE(NothingLeftWithin(engine.pid, 2000));
}

// CPU ticks that the process has used so far.
long CpuTicks(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(file, text);
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; i++)
    if (i == 14 || i == 15) ticks += std::atol(field.c_str());
  return ticks;
}

TEST(Workers, StopEndsTheSearchOfEveryProcess) {
  EngineProcess engine = StartChain();
  const std::vector<Worker> workers = AwaitWorkers(engine.pid, 2);
  ASSERT_EQ(workers.size(), 2u);
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  SendToEngine(engine, "stop");
  std::string line;
  bool answered = false;
  while (!answered && ReadEngineLine(engine, line, 3000)) answered = line.rfind("bestmove", 0) == 0;
  EXPECT_TRUE(answered);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const Worker& worker : workers) {
    const long before = CpuTicks(worker.pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(CpuTicks(worker.pid) - before, 5) << "worker " << worker.index << " still searches";
  }
  SendToEngine(engine, "quit");
  EXPECT_EQ(WaitForExit(engine), 0);
}

TEST(Workers, SecondHashChangeReplacesTheChain) {
  EngineProcess engine = StartChain();
  const std::vector<Worker> first = AwaitWorkers(engine.pid, 2);
  ASSERT_EQ(first.size(), 2u);
  SendToEngine(engine, "setoption name Hash value 2");
  SendToEngine(engine, "isready");
  EXPECT_EQ(ReadUntil(engine, "readyok").back(), "readyok");
  const std::vector<Worker> second = AwaitWorkers(engine.pid, 2);
  ASSERT_EQ(second.size(), 2u);
  for (const Worker& old : first)
    for (const Worker& now : second) EXPECT_NE(old.pid, now.pid);
  // The new chain has the new tables: a search runs in every process again.
  SendToEngine(engine, "position startpos");
  SearchUntilBestMove(engine, "go movetime 800");
  EXPECT_GT(WorkerNodes(engine.pid, 2), 0);
  SendToEngine(engine, "quit");
  EXPECT_EQ(WaitForExit(engine), 0);
  EXPECT_TRUE(NothingLeftWithin(engine.pid, 2000));
}

// Options the GUI set before a Hash change are not repeated to the workers it starts. With
// "Material only" on, a process never stores into the evaluation caches, so the caches show
// whether the workers have it.
TEST(Workers, OptionsBeforeAHashChangeStayWithTheOldChain) {
  struct Case {
    bool beforeHashChange;
    bool workersEvaluate;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.beforeHashChange ? "sent before" : "sent after");
    EngineProcess engine = StartEngine({}, "", QEL_THREE_PROCESS_BINARY);
    SendToEngine(engine, "uci");
    ReadUntil(engine, "uciok");
    if (c.beforeHashChange) SendToEngine(engine, "setoption name Material only value true");
    SendToEngine(engine, "setoption name Hash value 1");
    if (!c.beforeHashChange) SendToEngine(engine, "setoption name Material only value true");
    SendToEngine(engine, "position fen r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10");
    SearchUntilBestMove(engine, "go movetime 1000");
    EXPECT_EQ(CachesHoldEvaluations(engine.pid), c.workersEvaluate);
    SendToEngine(engine, "quit");
    EXPECT_EQ(WaitForExit(engine), 0);
  }
}

TEST(Workers, NothingOutlivesTheMaster) {
  struct Case {
    const char* name;
    bool closeInput;
    int signalNumber;
  };
  const Case cases[] = {{"end of input", true, 0}, {"killed", false, SIGKILL}, {"terminated", false, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineProcess engine = StartChain();
    ASSERT_EQ(AwaitWorkers(engine.pid, 2).size(), 2u);
    if (c.closeInput) CloseEngineInput(engine);
    if (c.signalNumber) kill(engine.pid, c.signalNumber);
    WaitForExit(engine);
    EXPECT_TRUE(NothingLeftWithin(engine.pid, 2000));
  }
}

TEST(Workers, ASingleProcessEngineStartsNoWorker) {
  EngineProcess engine = StartEngine();
  SendToEngine(engine, "uci");
  ReadUntil(engine, "uciok");
  SendToEngine(engine, "debug on");
  SendToEngine(engine, "setoption name Hash value 1");
  SendToEngine(engine, "isready");
  const std::vector<std::string> reply = ReadUntil(engine, "readyok");
  EXPECT_NE(std::find(reply.begin(), reply.end(), "info string Using 1 Processors"), reply.end());
  EXPECT_EQ(std::find(reply.begin(), reply.end(), "info string Creating Remote Pipe"), reply.end());
  SendToEngine(engine, "quit");
  EXPECT_EQ(WaitForExit(engine), 0);
}

// A worker started by hand with a bad instance name never makes a name of it.
TEST(Workers, WorkerRefusesABadInstanceName) {
  for (const char* instance : {"12ab", "../../etc", "123456789012", ""}) {
    EngineProcess worker = StartEngine({"1", instance}, "", QEL_THREE_PROCESS_BINARY);
    EXPECT_EQ(WaitForExit(worker, 2000), 1) << instance;
  }
}

}  // namespace
