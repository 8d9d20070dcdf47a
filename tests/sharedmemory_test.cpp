// The real qel's shared memory: created at "uci", resized at a Hash change, kept at a repeated
// "uci"; its names are gone as soon as every process has mapped it, and after every way the
// engine ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine_process.h"
#include "search/sharedtables.h"

namespace {

struct Object {
  const char* suffix;
  long long bytes;
};

// Mapping sizes: buckets × 60 + 75 and entries × 12 + 27; the statistics block with the chain
// state and the master's shared nodes after it.
const long long SHARE_BYTES = SHARE_ENTRY_BYTES;
const std::vector<Object> HASH_0 = {
    {"_bttable", 87375}, {"_wttable", 87375}, {"_bptable", 43695}, {"_wptable", 43695}, {"_share_entry", SHARE_BYTES}};
const std::vector<Object> HASH_1 = {{"_bttable", 349515},
                                    {"_wttable", 349515},
                                    {"_bptable", 174771},
                                    {"_wptable", 174771},
                                    {"_share_entry", SHARE_BYTES}};

// Bytes of the engine's view of the object, from its memory map (whole pages); -1 when unmapped.
long long MappedBytes(int pid, const char* suffix) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  // "/qel_<pid>_<number><suffix>": the instance is named after its master and a random number.
  const std::regex name(".* /dev/shm/qel_" + std::to_string(pid) + "_[0-9]+" + suffix + " \\(deleted\\)");
  for (std::string line; std::getline(maps, line);)
    if (std::regex_match(line, name))
      return std::stoll(line.substr(line.find('-') + 1), nullptr, 16) -
             std::stoll(line.substr(0, line.find('-')), nullptr, 16);
  return -1;
}

void ExpectObjects(int pid, const std::vector<Object>& objects) {
  const long long page = sysconf(_SC_PAGESIZE);
  for (const Object& object : objects)
    EXPECT_EQ(MappedBytes(pid, object.suffix), (object.bytes + page - 1) / page * page) << object.suffix;
}

// Every name of the instance that is still there, whatever its suffix.
std::vector<std::string> ObjectsLeft(int pid) {
  const std::string prefix = "qel_" + std::to_string(pid) + "_";
  std::vector<std::string> left;
  if (DIR* directory = opendir("/dev/shm")) {
    while (const dirent* entry = readdir(directory))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) left.push_back(entry->d_name);
    closedir(directory);
  }
  return left;
}

void Uci(EngineProcess& engine) {
  SendToEngine(engine, "uci");
  const std::vector<std::string> reply = ReadUntil(engine, "uciok");
  ASSERT_FALSE(reply.empty());
  ASSERT_EQ(reply.back(), "uciok");
}

void QuitAndExpectNothingLeft(EngineProcess& engine) {
  Quit(engine);
  EXPECT_TRUE(ObjectsLeft(engine.pid).empty());
}

// qel under a shell that sets limits and then becomes qel (same process id). SIGXFSZ is ignored
// so that a file size limit makes the creation fail with EFBIG instead of killing the engine.
EngineProcess StartLimitedEngine(const std::string& limits) {
  return StartEngine({"-c", "trap '' XFSZ; " + limits + "; exec \"$0\"", QEL_BINARY}, "", "/bin/sh");
}

TEST(SharedTables, UciCreatesTheFiveMappings) {
  EngineProcess engine = StartEngine();
  ASSERT_GT(engine.pid, 0);
  EXPECT_TRUE(ObjectsLeft(engine.pid).empty());  // nothing before "uci"
  Uci(engine);
  ExpectObjects(engine.pid, HASH_0);
  EXPECT_TRUE(ObjectsLeft(engine.pid).empty());  // mapped, no longer named
  QuitAndExpectNothingLeft(engine);
}

TEST(SharedTables, HashChangeResizesTheMappings) {
  EngineProcess engine = StartEngine();
  Uci(engine);
  EXPECT_TRUE(Exchange(engine, {"setoption name Hash value 1"}).empty());
  ExpectObjects(engine.pid, HASH_1);
  EXPECT_TRUE(Exchange(engine, {"setoption name Hash value 0"}).empty());
  ExpectObjects(engine.pid, HASH_0);
  EXPECT_TRUE(ObjectsLeft(engine.pid).empty());
  QuitAndExpectNothingLeft(engine);
}

TEST(SharedTables, RepeatedUciKeepsTheEngineAnswering) {
  EngineProcess engine = StartEngine();
  Uci(engine);
  EXPECT_TRUE(Exchange(engine, {"setoption name Hash value 1"}).empty());
  SendToEngine(engine, "uci");
  const std::vector<std::string> reply = ReadUntil(engine, "uciok");
  EXPECT_EQ(reply.size(), 27u);  // two id lines, twenty-four option lines, "uciok"
  EXPECT_EQ(reply.empty() ? "" : reply.back(), "uciok");
  EXPECT_EQ(Exchange(engine, {"askinfo"}), std::vector<std::string>{"unknowncommand askinfo"});
  ExpectObjects(engine.pid, HASH_1);  // the mappings the engine holds stay
  QuitAndExpectNothingLeft(engine);
}

TEST(SharedTables, DebugLinesOfTheSetUp) {
  EngineProcess engine = StartEngine();
  // The lines of one process, whatever Threads default the build gives.
  SendToEngine(engine, "setoption name Threads value 1");
  SendToEngine(engine, "debug on");
  SendToEngine(engine, "uci");
  std::vector<std::string> reply = ReadUntil(engine, "uciok");
  ASSERT_GE(reply.size(), 6u);
  const std::vector<std::string> tail(reply.end() - 6, reply.end());
  EXPECT_EQ(tail[0], "info string re-Memory Mapped 0");
  EXPECT_EQ(tail[1], "info string re-Memory Mapped 1");
  EXPECT_EQ(tail[2], "info string re-Memory Mapped 2");
  EXPECT_EQ(tail[3], "info string re-Memory Mapped 3");
  EXPECT_TRUE(std::regex_match(tail[4], std::regex("info string re-Memory Mapped [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+")))
      << tail[4];

  reply = Exchange(engine, {"setoption name Hash value 1"});
  ASSERT_EQ(reply.size(), 9u);
  EXPECT_EQ(reply[0], "info string QEL got setoption name Hash value 1");
  EXPECT_EQ(reply[1], "info string re-Memory Mapped 0");
  EXPECT_EQ(reply[4], "info string re-Memory Mapped 3");
  EXPECT_EQ(reply[6], "info string Using 1 Processors");
  EXPECT_EQ(reply[7], "info string Hashsize is 1 MB");

  EXPECT_EQ(Exchange(engine, {"setoption name ClearHash"}),
            (std::vector<std::string>{"info string QEL got setoption name ClearHash", "info string Hash cleared",
                                      "info string QEL got isready"}));
  // Without debug mode the same rows say nothing.
  EXPECT_EQ(Exchange(engine, {"debug off", "setoption name ClearHash", "setoption name Hash value 0"}),
            std::vector<std::string>{"info string QEL got debug off"});
  QuitAndExpectNothingLeft(engine);
}

// However the engine ends, no name of its instance stays behind.
TEST(SharedTables, NothingStaysAfterTheEngineEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // after "uci"
    bool closeInput;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"quit", {"quit"}, false, 0},
      {"quit after a Hash change", {"setoption name Hash value 1", "quit"}, false, 0},
      {"end of input", {}, true, 0},
      {"end of input after a Hash change", {"setoption name Hash value 1"}, true, 0},
      // The tablebase cache cannot be had within the address-space limit below: exit code 1.
      {"failed tablebase cache",
       {"setoption name NalimovPath value /usr/share/gaviotatb/gtb4", "setoption name NalimovCache value 64"},
       false,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case; the others have run when it skips.
    if (c.exitCode == 1 && !ADDRESS_SPACE_LIMITS_HOLD) GTEST_SKIP() << c.name << " " << NO_ADDRESS_SPACE_LIMIT;
    // 60 MB of address space: room for the engine (about 10 MB now) but never for a 64 MB cache.
    EngineProcess engine = StartLimitedEngine(ADDRESS_SPACE_LIMITS_HOLD ? "ulimit -v 60000" : "true");
    Uci(engine);
    ExpectObjects(engine.pid, HASH_0);
    for (const std::string& line : c.lines) SendToEngine(engine, line);
    if (c.closeInput) CloseEngineInput(engine);
    EXPECT_EQ(WaitForExit(engine), c.exitCode);
    EXPECT_TRUE(ObjectsLeft(engine.pid).empty());
  }
}

// An interrupt, a hang-up, a termination or a fault still removes the names.
TEST(SharedTables, NothingStaysAfterASignal) {
  for (int signalNumber : {SIGINT, SIGHUP, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) {
    SCOPED_TRACE(signalNumber);
    EngineProcess engine = StartLimitedEngine("ulimit -c 0");  // no core file of the faults
    Uci(engine);
    ExpectObjects(engine.pid, HASH_0);
    kill(engine.pid, signalNumber);
    EXPECT_EQ(WaitForExit(engine), 128 + signalNumber);
    EXPECT_TRUE(ObjectsLeft(engine.pid).empty());
  }
}

// A creation that fails after nothing or the old tables were released ends the engine with the
// memory-problem text and exit code 1, and leaves no name behind. The file size limit (512-byte
// blocks in dash, 1024-byte in bash) lets the 87375-byte tables of "uci" through or not.
TEST(SharedTables, MemoryProblemsEndTheEngine) {
  struct Case {
    const char* limits;
    std::vector<std::string> lines;
    std::string last;
  };
  const std::vector<Case> cases = {
      {"ulimit -f 50", {"uci"}, "info string Memory problems. I quit!"},
      {"ulimit -f 200", {"uci", "setoption name Hash value 1"}, "info string Memory problems: I quit!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits);
    EngineProcess engine = StartLimitedEngine(c.limits);
    for (const std::string& line : c.lines) SendToEngine(engine, line);
    const std::vector<std::string> reply = ReadUntil(engine, c.last);
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.back(), c.last);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), "uciok"), c.lines.size() > 1 ? 1 : 0);
    EXPECT_EQ(WaitForExit(engine), 1);
    EXPECT_TRUE(ObjectsLeft(engine.pid).empty());
  }
}

// A table folder is data. A table file overwritten with random bytes makes the probing library
// fault, a FIFO would block it for ever, a device feeds it garbage: the engine leaves such files
// out, says so where it can tell, and plays on with the rest. A path is the whole rest of the line.
TEST(SharedTables, TableFoldersAreData) {
  struct Case {
    const char* name;
    const char* damage;  // shell commands run in the copied folder
    std::vector<std::string> reply;
    int tablesLeft;  // of the five
  };
  const std::vector<Case> cases = {
      {"a file of random bytes",
       "head -c 9443 /dev/urandom > kqk.gtb.cp4",
       {"info string tablebase file kqk.gtb.cp4 is damaged and left out"},
       4},
      {"a FIFO and a link to a device", "rm kqk.gtb.cp4 && mkfifo kqk.gtb.cp4 && ln -sf /dev/zero kbk.gtb.cp4", {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char pattern[] = "/tmp/qel-table-folder-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/End Games";
    const std::string make = "mkdir '" + folder + "' && cp /usr/share/gaviotatb/gtb4/*.gtb.cp4 '" + folder +
                             "' && cd '" + folder + "' && " + c.damage;
    ASSERT_EQ(std::system(make.c_str()), 0);
    EngineProcess engine = StartEngineWithoutBook();
    std::vector<std::string> reply = c.reply;
    reply.push_back("info string NalimovPath " + folder + " holds " + std::to_string(c.tablesLeft) +
                    " tablebases of up to 3 men");
    EXPECT_EQ(Exchange(engine, {"setoption name NalimovPath value " + folder + "  "}), reply);
    // Rook against king still answers from its table: mate in 15 from here.
    Exchange(engine, {"position fen 8/8/8/4k3/8/8/8/KR6 w - - 0 1"});
    SendToEngine(engine, "go depth 6");
    const std::vector<std::string> search = ReadUntilPrefix(engine, "bestmove", 10000);
    ASSERT_FALSE(search.empty());
    EXPECT_TRUE(search.back().starts_with("bestmove ")) << search.back();
    EXPECT_TRUE(std::any_of(search.begin(), search.end(),
                            [](const std::string& line) { return line.starts_with("info score mate 15 "); }));
    // And the damaged table's own endgame is searched without it.
    Exchange(engine, {"position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1"});
    SendToEngine(engine, "go depth 4");
    const std::vector<std::string> queen = ReadUntilPrefix(engine, "bestmove", 10000);
    ASSERT_FALSE(queen.empty());
    EXPECT_TRUE(queen.back().starts_with("bestmove ")) << queen.back();
    EXPECT_EQ(Exchange(engine, {}), std::vector<std::string>{});
    QuitAndExpectNothingLeft(engine);
    std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
  }
}

}  // namespace
