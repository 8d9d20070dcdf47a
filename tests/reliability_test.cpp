// The engine beside other users of the machine and under load: names and folders that others
// made in advance, a worker that stops reading, signals during the table check, the workers'
// priority, a lost worker restored, a table file cut short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t OTHER_USER = 65534;
const std::string TABLES = "/usr/share/gaviotatb/gtb4";

// qel under a shell that sets `setting` (a umask, the variables) and then becomes qel (same
// process id).
EngineProcess StartEngineWith(const std::string& setting) {
  return StartEngine({"-c", setting + "; exec \"$0\"", QEL_BINARY}, "", "/bin/sh");
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Made as another user would, open to everybody (the test runs as root).
void MakeAsOtherUser(const std::string& path, bool folder) {
  if (folder)
    ASSERT_EQ(mkdir(path.c_str(), 0777), 0) << path;
  else
    ASSERT_EQ(close(open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666)), 0) << path;
  chmod(path.c_str(), 0777);
  ASSERT_EQ(chown(path.c_str(), OTHER_USER, OTHER_USER), 0);
}

// Rook against king answers from its table: mate in 15 from here.
void ExpectTableMate(EngineProcess& engine) {
  Exchange(engine, {"position fen 8/8/8/4k3/8/8/8/KR6 w - - 0 1"});
  SendToEngine(engine, "go depth 6");
  EXPECT_TRUE(AnyStartsWith(ReadUntilPrefix(engine, "bestmove", 10000), "info score mate 15 "));
}

void ExpectBestMove(EngineProcess& engine, const std::string& go) {
  SendToEngine(engine, go);
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 10000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << go;
}

// Names of the tables of the coming instances as the process id used to predict them, and the
// pipe and table folders as they used to be named: the engine starts its workers, finds its
// tables and leaves what others made as it was.
void NamesAndFoldersTakenInAdvance() {
  TempDirectory temporary;
  EngineProcess engine = StartEngineWith("export TMPDIR=" + temporary.path.string());
  const std::string pid = std::to_string(engine.pid);
  std::vector<std::string> taken;
  for (int k = 0; k < 100; k++)
    taken.push_back("/dev/shm/qel_" + std::to_string(engine.pid + k * 10000000LL) + "_bttable");
  for (const std::string& name : taken) MakeAsOtherUser(name, false);
  MakeAsOtherUser((temporary.path / ("qel-" + pid)).string(), true);
  MakeAsOtherUser((temporary.path / ("qel-tables-" + pid)).string(), true);
  SendToEngine(engine, "uci");
  EXPECT_EQ(ReadUntil(engine, "uciok").back(), "uciok");
  const std::vector<std::string> reply =
      Exchange(engine, {"setoption name OwnBook value false", "setoption name Threads value 3",
                        "setoption name NalimovPath value " + TABLES});
  EXPECT_FALSE(AnyStartsWith(reply, "info string worker"));
  EXPECT_FALSE(AnyStartsWith(reply, "info string no private folder"));
  EXPECT_EQ(AwaitWorkers(engine.pid, 2).size(), 2u);
  ExpectTableMate(engine);
  Quit(engine);
  for (const std::string& name : taken) {
    struct stat status;
    EXPECT_EQ(stat(name.c_str(), &status), 0) << name;
    EXPECT_EQ(status.st_uid, OTHER_USER) << name;
    unlink(name.c_str());
  }
}

// Without a place for private folders the engine says why it has no workers and no tables.
void NoPlaceForFolders() {
  TempDirectory temporary;
  EngineProcess engine = StartEngineWith("export TMPDIR=" + (temporary.path / "missing").string());
  SendToEngine(engine, "uci");
  ReadUntil(engine, "uciok");
  const std::vector<std::string> reply =
      Exchange(engine, {"setoption name Threads value 3", "setoption name NalimovPath value " + TABLES});
  const std::string missing = std::strerror(ENOENT);
  EXPECT_TRUE(Has(reply, "info string worker 2 could not be started (" + missing + "), QEL goes on without it"));
  EXPECT_TRUE(
      Has(reply, "info string no private folder for the tablebase links (" + missing + "), no tablebase is used"));
  ExpectBestMove(engine, "go depth 3");
  Quit(engine);
}

// Under umask 000 the table folder is ours alone whenever a watcher looks while the engine checks
// the tables; it stays while the library may open the tables again, and goes with the engine.
void TableFolderUnderOpenUmask() {
  TempDirectory temporary;
  EngineProcess engine = StartEngineWith("umask 000; export TMPDIR=" + temporary.path.string());
  SendToEngine(engine, "uci");
  ReadUntil(engine, "uciok");
  std::atomic<bool> done{false};
  std::vector<mode_t> modes;
  std::thread watcher([&] {
    while (!done)
      for (const std::string& name : EntriesOf(temporary.path, "qel-tables-")) {
        struct stat status;
        if (lstat((temporary.path / name).c_str(), &status) == 0) modes.push_back(status.st_mode & 07777);
      }
  });
  for (int set = 0; set < 5; set++) Exchange(engine, {"setoption name NalimovPath value " + TABLES});
  done = true;
  watcher.join();
  EXPECT_FALSE(modes.empty()) << "the watcher never saw the folder";
  for (mode_t mode : modes) EXPECT_EQ(mode, 0700u);
  EXPECT_EQ(EntriesOf(temporary.path, "qel-tables-").size(), 1u);
  ExpectTableMate(engine);
  Quit(engine);
  EXPECT_TRUE(EntriesOf(temporary.path, "qel-tables-").empty());
}

// A worker that stops reading while the GUI sends more than its pipe holds: the master answers
// every line, reports the worker and the one below it as lost, and searches on.
void AWorkerStopsReading() {
  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {"setoption name Threads value 3"});
  const std::vector<Worker> workers = AwaitWorkers(engine.pid, 2);
  ASSERT_EQ(workers.size(), 2u);
  kill(workers[0].pid, SIGSTOP);
  constexpr int LINES = 20000;
  std::string flood;
  for (int i = 0; i < LINES; i++) flood += "isready\n";
  std::thread sender([&] { SendToEngine(engine, flood + "position startpos\ngo movetime 200"); });
  std::vector<std::string> reply;
  for (std::string line; ReadEngineLine(engine, line, 5000) && line.rfind("bestmove", 0) != 0;) reply.push_back(line);
  sender.join();
  EXPECT_EQ(std::count(reply.begin(), reply.end(), "readyok"), LINES);
  for (int index : {2, 1})
    EXPECT_TRUE(Has(reply, "info string QEL lost worker " + std::to_string(index) +
                               ", the search goes on with the processes left"));
  kill(workers[0].pid, SIGCONT);
  Quit(engine);
  // The two that were cut off see the master gone and end as well.
  EXPECT_TRUE(AwaitWorkers(engine.pid, 0, 5000).empty());
}

// A termination during the table check removes the table folder; a kill leaves the check's
// helper to end with its parent.
void SignalsDuringTheTableCheck() {
  TempDirectory temporary;
  const fs::path link = temporary.path / "qel-under-test";
  fs::create_symlink(QEL_BINARY, link);
  for (int signalNumber : {SIGTERM, SIGKILL})
    for (int delayMs : {5, 15, 30, 45}) {
      SCOPED_TRACE(std::to_string(signalNumber) + " after " + std::to_string(delayMs) + " ms");
      const fs::path folder = temporary.path / "tmp";
      fs::create_directory(folder);
      EngineProcess engine = StartEngine({"-c", "TMPDIR=" + folder.string() + " exec \"$0\"", link}, "", "/bin/sh");
      SendToEngine(engine, "uci");
      ReadUntil(engine, "uciok");
      SendToEngine(engine, "setoption name NalimovPath value " + TABLES);
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      kill(engine.pid, signalNumber);
      EXPECT_EQ(WaitForExit(engine), 128 + signalNumber);
      auto helperRuns = [&] {
        const std::vector<LiveProcess> processes = LiveProcesses();
        return std::any_of(processes.begin(), processes.end(),
                           [&](const LiveProcess& p) { return !p.arguments.empty() && p.arguments[0] == link; });
      };
      for (int waited = 0; helperRuns() && waited < 2000; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_FALSE(helperRuns());
      if (signalNumber == SIGTERM) {
        EXPECT_TRUE(EntriesOf(folder, "qel-tables-").empty());
      }
      fs::remove_all(folder);
    }
}

// Workers only fill the tables: they run at a lower priority than their master (ten steps nicer,
// as far as the system allows).
void WorkersRunNicer() {
  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {"setoption name Threads value 3"});
  const std::vector<Worker> workers = AwaitWorkers(engine.pid, 2);
  ASSERT_EQ(workers.size(), 2u);
  const int master = getpriority(PRIO_PROCESS, id_t(engine.pid));
  for (const Worker& worker : workers)
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(worker.pid)), std::min(master + 10, 19)) << "worker " << worker.index;
  Quit(engine);
}

// The same Threads value again, after a worker was lost, starts the whole chain anew.
void SameThreadsRestoresALostWorker() {
  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {"setoption name Threads value 3"});
  const std::vector<Worker> workers = AwaitWorkers(engine.pid, 2);
  ASSERT_EQ(workers.size(), 2u);
  kill(workers[1].pid, SIGKILL);
  bool reported = false;
  for (int attempt = 0; attempt < 20 && !reported; attempt++) {
    reported = AnyStartsWith(Exchange(engine, {}), "info string QEL lost worker 1");
    if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(reported);
  Exchange(engine, {"setoption name Threads value 3"});
  const std::vector<Worker> now = AwaitWorkers(engine.pid, 2);
  ASSERT_EQ(now.size(), 2u);
  for (const Worker& worker : now) EXPECT_NE(worker.pid, workers[0].pid);
  ExpectBestMove(engine, "go movetime 200");
  Quit(engine);
}

// A table file cut short, or with flipped bits, fails its blocks' checks: it is left out.
void DamagedTableFiles() {
  for (const char* damage :
       {"truncate -s 1200 kqk.gtb.cp4",
        "printf '\\377\\377\\377\\377' | dd of=kqk.gtb.cp4 bs=1 seek=700 conv=notrunc 2>/dev/null"}) {
    SCOPED_TRACE(damage);
    TempDirectory folder;
    ASSERT_EQ(std::system(("cp " + TABLES + "/*.gtb.cp4 " + folder.path.string() + " && cd " + folder.path.string() +
                           " && " + damage)
                              .c_str()),
              0);
    EngineProcess engine = StartEngineWithoutBook();
    const std::vector<std::string> reply =
        Exchange(engine, {"setoption name NalimovPath value " + folder.path.string()});
    EXPECT_TRUE(Has(reply, "info string tablebase file kqk.gtb.cp4 is damaged and left out"));
    EXPECT_TRUE(Has(reply, "info string NalimovPath " + folder.path.string() + " holds 4 tablebases of up to 3 men"));
    ExpectTableMate(engine);
    Quit(engine);
  }
}

TEST(Reliability, BesideOtherUsersAndUnderLoad) {
  struct Case {
    const char* name;
    bool anotherUser;  // needs root, to make what another user owns
    void (*run)();
  };
  const Case cases[] = {
      {"names and folders taken in advance", true, NamesAndFoldersTakenInAdvance},
      {"no place for private folders", false, NoPlaceForFolders},
      {"the table folder under umask 000", false, TableFolderUnderOpenUmask},
      {"a worker stops reading", false, AWorkerStopsReading},
      {"signals during the table check", false, SignalsDuringTheTableCheck},
      {"workers run nicer than their master", false, WorkersRunNicer},
      {"the same Threads value restores a lost worker", false, SameThreadsRestoresALostWorker},
      {"damaged table files", false, DamagedTableFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.anotherUser && geteuid() != 0) {
      std::printf("skipped \"%s\": only root can make what another user owns\n", c.name);
      continue;
    }
    c.run();
  }
}

}  // namespace
