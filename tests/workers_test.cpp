// The chain of worker processes, through the Threads option.
#include <gtest/gtest.h>
#include <signal.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"

namespace {

// Whether a folder holds an entry whose name begins with `prefix`.
bool HoldsEntryOf(const char* folder, const std::string& prefix) {
  bool found = false;
  if (DIR* directory = opendir(folder)) {
    while (const dirent* entry = readdir(directory))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) found = true;
    closedir(directory);
  }
  return found;
}

bool NothingOfTheInstanceLeft(int masterPid) {
  const char* base = getenv("TMPDIR");
  return !HoldsEntryOf("/dev/shm", "qel_" + InstancePrefix(masterPid)) &&
         !HoldsEntryOf(base && base[0] == '/' ? base : "/tmp", "qel-" + InstancePrefix(masterPid));
}

bool NothingLeftWithin(int masterPid, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (WorkersOf(masterPid).empty() && NothingOfTheInstanceLeft(masterPid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The bytes of the master's mapping with that suffix. Its name is gone once the chain has mapped
// it, so it is read from the master's memory (the master is a child of this process).
std::string MappedBytes(int masterPid, const std::string& suffix) {
  std::ifstream maps("/proc/" + std::to_string(masterPid) + "/maps");
  const std::regex name(".* /dev/shm/qel_" + InstancePrefix(masterPid) + "[0-9]+" + suffix + "( .*)?");
  for (std::string line; std::getline(maps, line);) {
    if (!std::regex_match(line, name)) continue;
    const uint64_t start = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
    const uint64_t end = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
    std::string bytes(end - start, '\0');
    const int memory = open(("/proc/" + std::to_string(masterPid) + "/mem").c_str(), O_RDONLY);
    const ssize_t got = memory >= 0 ? pread(memory, bytes.data(), bytes.size(), off_t(start)) : -1;
    if (memory >= 0) close(memory);
    return got == ssize_t(bytes.size()) ? bytes : "";
  }
  return "";
}

// Node count that worker `slot` published in the statistics block.
int64_t WorkerNodes(int masterPid, int slot) {
  const std::string block = MappedBytes(masterPid, "_share_entry");
  int64_t nodes = -1;
  if (block.size() >= size_t(8 * (slot + 1))) std::memcpy(&nodes, block.data() + 8 * slot, sizeof nodes);
  return nodes;
}

EngineProcess StartChain(int processes = 3) {
  EngineProcess engine = StartUciEngine();
  SendToEngine(engine, "setoption name Hash value 4");
  SendToEngine(engine, "setoption name Threads value " + std::to_string(processes));
  SendToEngine(engine, "isready");
  EXPECT_EQ(ReadUntil(engine, "readyok").back(), "readyok");
  return engine;
}

// Whether any process has stored an evaluation in the shared caches.
bool CachesHoldEvaluations(int masterPid) {
  for (const char* suffix : {"_wptable", "_bptable"})
    for (char byte : MappedBytes(masterPid, suffix))
      if (byte != 0) return true;
  return false;
}

void SearchUntilBestMove(EngineProcess& engine, const std::string& go) {
  SendToEngine(engine, go);
  EXPECT_NE(AwaitBestMove(engine, 10000), "") << go;
}

// Searches until each of the workers has counted nodes in the search, a few times at most: at
// their lower priority on a busy machine new or joined-up workers may take longer than one
// search to catch up with the lines before its "go".
void SearchUntilWorkersSearched(EngineProcess& engine, const std::string& go, const std::vector<int>& indices) {
  auto allSearched = [&] {
    for (int index : indices)
      if (WorkerNodes(engine.pid, index) <= 0) return false;
    return true;
  };
  bool searched = false;
  for (int search = 0; search < 4 && !searched; search++) {
    SearchUntilBestMove(engine, go);
    searched = allSearched();
  }
  for (int index : indices) EXPECT_GT(WorkerNodes(engine.pid, index), 0) << "worker " << index;
}

TEST(Workers, HashChangeBuildsTheChainFromTheTop) {
  EngineProcess engine = StartChain();
  const std::vector<Worker> workers = AwaitWorkers(engine.pid, 2);
  ASSERT_EQ(workers.size(), 2u);
  EXPECT_EQ(workers[0].index, 2);
  EXPECT_EQ(workers[1].index, 1);
  Quit(engine);
  EXPECT_TRUE(NothingLeftWithin(engine.pid, 2000));
}

TEST(Workers, EveryProcessSearchesAndOnlyTheMasterAnswers) {
  EngineProcess engine = StartChain();
  SendToEngine(engine, "position startpos moves e2e4");
  SendToEngine(engine, "go movetime 1500");
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 10000);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("bestmove "));
  // Both workers searched the position into the shared tables and counted their nodes.
  EXPECT_GT(WorkerNodes(engine.pid, 1), 0);
  EXPECT_GT(WorkerNodes(engine.pid, 2), 0);
  // The load sums the three processes, which can pass what a GUI reads as per mille: it is held
  // there. (How far each process gets depends on the machine's other load, so only the bounds.)
  const auto load =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("info cpuload "); });
  ASSERT_NE(load, lines.end());
  EXPECT_GT(std::atoi(load->c_str() + 13), 0);
  EXPECT_LE(std::atoi(load->c_str() + 13), 1000);
  // No second answer comes from a worker.
  std::string line;
  EXPECT_FALSE(ReadEngineLine(engine, line, 500));
  Quit(engine);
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

// However the master's search ends, the workers' searches end with it, under either search: by the
// GUI's "stop", or by the master reaching a depth limit that the workers search past.
TEST(Workers, TheEndOfTheMastersSearchEndsEveryProcess) {
  struct Case {
    const char* search;
    const char* go;
    bool stopByGui;
  };
  for (const Case c : {Case{"Classic", "go infinite", true}, Case{"Classic", "go depth 7", false},
                       Case{"Modern", "go infinite", true}, Case{"Modern", "go depth 12", false}}) {
    SCOPED_TRACE(std::string(c.search) + " " + c.go);
    EngineProcess engine = StartChain();
    const std::vector<Worker> workers = AwaitWorkers(engine.pid, 2);
    ASSERT_EQ(workers.size(), 2u);
    SendToEngine(engine, std::string("setoption name Search value ") + c.search);
    SendToEngine(engine, "position fen r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10");
    SendToEngine(engine, c.go);
    if (c.stopByGui) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      SendToEngine(engine, "stop");
    }
    EXPECT_NE(AwaitBestMove(engine, 10000), "");
    // A worker ends at its next periodic check; at its lower priority on a busy machine that may
    // take a while, but it comes: within a few seconds a half second passes without its search.
    for (const Worker& worker : workers) {
      bool idle = false;
      for (int window = 0; window < 8 && !idle; window++) {
        const long before = CpuTicks(worker.pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        idle = CpuTicks(worker.pid) - before <= 5;
      }
      EXPECT_TRUE(idle) << "worker " << worker.index << " still searches";
    }
    Quit(engine);
  }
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
  SearchUntilWorkersSearched(engine, "go movetime 800", {1, 2});
  Quit(engine);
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
    EngineProcess engine = StartUciEngine();
    SendToEngine(engine, "setoption name Threads value 3");
    if (c.beforeHashChange) SendToEngine(engine, "setoption name Material only value true");
    SendToEngine(engine, "setoption name Hash value 1");
    if (!c.beforeHashChange) SendToEngine(engine, "setoption name Material only value true");
    SendToEngine(engine, "position fen r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10");
    SearchUntilBestMove(engine, "go movetime 1000");
    EXPECT_EQ(CachesHoldEvaluations(engine.pid), c.workersEvaluate);
    Quit(engine);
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
  EngineProcess engine = StartUciEngine();
  SendToEngine(engine, "setoption name Threads value 1");
  SendToEngine(engine, "debug on");
  SendToEngine(engine, "setoption name Hash value 1");
  SendToEngine(engine, "isready");
  const std::vector<std::string> reply = ReadUntil(engine, "readyok");
  EXPECT_NE(std::find(reply.begin(), reply.end(), "info string Using 1 Processors"), reply.end());
  EXPECT_EQ(std::find(reply.begin(), reply.end(), "info string Creating Remote Pipe"), reply.end());
  Quit(engine);
}

// A Threads change during play ends the old chain and starts one of the new size, built from the
// top; once it has mapped the tables neither their names nor the pipe folder are left.
TEST(Workers, ThreadsChangeRestartsTheChainWithTheNewCount) {
  EngineProcess engine = StartChain(3);
  std::vector<Worker> before = AwaitWorkers(engine.pid, 2);
  ASSERT_EQ(before.size(), 2u);
  for (int processes : {4, 2, 1, 3}) {
    SCOPED_TRACE(processes);
    SendToEngine(engine, "position startpos moves e2e4");
    SearchUntilBestMove(engine, "go movetime 300");
    SendToEngine(engine, "setoption name Threads value " + std::to_string(processes));
    SendToEngine(engine, "isready");
    ASSERT_EQ(ReadUntil(engine, "readyok").back(), "readyok");
    EXPECT_TRUE(NothingOfTheInstanceLeft(engine.pid));
    const std::vector<Worker> now = AwaitWorkers(engine.pid, size_t(processes - 1));
    ASSERT_EQ(now.size(), size_t(processes - 1));
    for (size_t i = 0; i < now.size(); i++) {
      EXPECT_EQ(now[i].index, processes - 1 - int(i));
      for (const Worker& old : before) EXPECT_NE(old.pid, now[i].pid);
    }
    before = now;
  }
  Quit(engine);
  EXPECT_TRUE(NothingLeftWithin(engine.pid, 2000));
}

// The names of the tables are gone while the engine searches, so that killing every process of
// the instance leaves nothing in /dev/shm.
TEST(Workers, AKilledInstanceLeavesNoNames) {
  for (int processes : {1, 3}) {
    SCOPED_TRACE(processes);
    EngineProcess engine = StartChain(processes);
    const std::vector<Worker> workers = AwaitWorkers(engine.pid, size_t(processes - 1));
    ASSERT_EQ(workers.size(), size_t(processes - 1));
    SendToEngine(engine, "position startpos");
    SendToEngine(engine, "go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(NothingOfTheInstanceLeft(engine.pid));
    kill(engine.pid, SIGKILL);
    for (const Worker& worker : workers) kill(worker.pid, SIGKILL);
    WaitForExit(engine);
    EXPECT_TRUE(NothingLeftWithin(engine.pid, 2000));
  }
}

// A worker that dies is reported, at the latest when the master reads its next lines, and the
// processes left go on searching: the worker below the dead one joins up with the one above it.
TEST(Workers, ADeadWorkerIsReportedAndTheOthersGoOn) {
  struct Case {
    int processes;
    int killed;
  };
  for (const Case c : {Case{3, 2}, Case{4, 2}}) {
    SCOPED_TRACE(c.processes);
    EngineProcess engine = StartChain(c.processes);
    const std::vector<Worker> workers = AwaitWorkers(engine.pid, size_t(c.processes - 1));
    ASSERT_EQ(workers.size(), size_t(c.processes - 1));
    const auto victim =
        std::find_if(workers.begin(), workers.end(), [&](const Worker& w) { return w.index == c.killed; });
    ASSERT_NE(victim, workers.end());
    kill(victim->pid, SIGKILL);
    const std::string report =
        "info string QEL lost worker " + std::to_string(c.killed) + ", the search goes on with the processes left";
    bool reported = false;
    for (int attempt = 0; attempt < 20 && !reported; attempt++) {
      const std::vector<std::string> reply = Exchange(engine, {});
      reported = std::find(reply.begin(), reply.end(), report) != reply.end();
      if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(reported);
    const std::vector<Worker> survivors = AwaitWorkers(engine.pid, size_t(c.processes - 2));
    ASSERT_EQ(survivors.size(), size_t(c.processes - 2));
    std::vector<int> indices;
    for (const Worker& survivor : survivors) {
      EXPECT_NE(std::find_if(workers.begin(), workers.end(), [&](const Worker& w) { return w.pid == survivor.pid; }),
                workers.end());
      indices.push_back(survivor.index);
    }
    SendToEngine(engine, "position startpos moves d2d4");
    SearchUntilWorkersSearched(engine, "go movetime 600", indices);
    Quit(engine);
    EXPECT_TRUE(NothingLeftWithin(engine.pid, 2000));
  }
}

// The "info score" lines of a search to a fixed depth, without their times.
std::vector<std::string> ScoreLines(EngineProcess& engine) {
  SendToEngine(engine, "position fen r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10");
  SendToEngine(engine, "go depth 7");
  std::vector<std::string> lines;
  for (const std::string& line : ReadUntilPrefix(engine, "bestmove", 20000)) {
    if (!line.starts_with("info score")) continue;
    const size_t time = line.find(" time ");
    lines.push_back(time == std::string::npos ? line : line.substr(0, time) + line.substr(line.find(' ', time + 6)));
  }
  return lines;
}

// After a chain has run, Threads 1 searches exactly as a single process does: the same lines with
// the same node counts.
TEST(Workers, ThreadsOneSearchesAsASingleProcess) {
  EngineProcess single = StartEngineWithoutBook();
  EngineProcess chain = StartEngineWithoutBook();
  for (const char* line : {"setoption name Threads value 1", "setoption name Hash value 16"})
    SendToEngine(single, line);
  for (const char* line :
       {"setoption name Threads value 3", "setoption name Hash value 16", "setoption name Threads value 1"})
    SendToEngine(chain, line);
  const std::vector<std::string> alone = ScoreLines(single);
  EXPECT_FALSE(alone.empty());
  EXPECT_EQ(ScoreLines(chain), alone);
  for (EngineProcess* engine : {&single, &chain}) {
    Quit(*engine);
  }
}

// The workers search moves ahead of the master and the master puts off those they are in, yet it
// searches every move itself: at a fixed depth a chain finds what one process finds, a mate behind
// the captures and checks of the position too.
TEST(Workers, AChainFindsTheMatesOfASingleProcess) {
  struct Case {
    const char* fen;
    const char* mate;
    const char* bestMove;
  };
  const Case cases[] = {
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "score mate 2", "bestmove d5f6"},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "score mate 1", "bestmove d1d8"},
  };
  EngineProcess engine = StartChain();
  for (const Case& c : cases) {
    SendToEngine(engine, std::string("position fen ") + c.fen);
    SendToEngine(engine, "go depth 6");
    const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 10000);
    ASSERT_FALSE(lines.empty()) << c.fen;
    EXPECT_TRUE(lines.back().starts_with(c.bestMove)) << c.fen << ": " << lines.back();
    const auto score = std::find_if(lines.rbegin(), lines.rend(),
                                    [](const std::string& line) { return line.find(" score ") != std::string::npos; });
    ASSERT_NE(score, lines.rend()) << c.fen;
    EXPECT_NE(score->find(c.mate), std::string::npos) << c.fen << ": " << *score;
  }
  Quit(engine);
}

// A worker started by hand with a bad instance name never makes a name of it.
TEST(Workers, WorkerRefusesABadInstanceName) {
  for (const char* instance : {"12ab", "../../etc", "123456789012", ""}) {
    EngineProcess worker = StartEngine({"1", instance});
    EXPECT_EQ(WaitForExit(worker, 2000), 1) << instance;
  }
}

}  // namespace
