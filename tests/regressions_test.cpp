// Faults that users and audits found, each through the real qel binary: one table of cases, every
// case in a fresh engine, every exchange with a time-out. A row is self-contained: its lines, its
// searches and what their answers must show. The scenes below it need more around the engine
// (folders and files, another user, its standard error): a table of their own, each scene with
// its own folders and its own engine.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;

struct RegressionCase {
  std::string name;
  // Sent in order; after each "go" the case waits up to `answerWithinMs` for its best move.
  Lines script;
  int answerWithinMs;
  // The output of each search, from its "go" to its best move, in order.
  std::function<void(const std::vector<Lines>& searches)> check;
  // The searches it runs under.
  std::vector<std::string> under = {"Classic", "Modern"};
};

// The score of a root report in centipawns (a mate counts as a large value), or `none`.
long long CentipawnsOf(const std::string& line, long long none = -1000000) {
  const std::vector<std::string> words = Words(line);
  for (size_t i = 0; i + 2 < words.size(); i++) {
    if (words[i] != "score") continue;
    if (words[i + 1] == "cp") return std::stoll(words[i + 2]);
    if (words[i + 1] == "mate") return std::stoll(words[i + 2]) > 0 ? 100000 : -100000;
  }
  return none;
}

// A position searched to `depth`; the last root report's score lies within [low, high].
RegressionCase ScoreWithin(const std::string& name, const Lines& setup, const std::string& depth, long long low,
                           long long high) {
  Lines script = setup;
  script.push_back("go depth " + depth);
  return {name, script, 20000, [low, high](const std::vector<Lines>& searches) {
            const std::string report = LastRootReport(searches.back());
            ASSERT_FALSE(report.empty());
            EXPECT_GE(CentipawnsOf(report), low) << report;
            EXPECT_LE(CentipawnsOf(report), high) << report;
          }};
}

// A search that must come to its best move; nothing else is asked of it.
RegressionCase Answers(const std::string& name, const Lines& setup, const std::string& go, int withinMs) {
  Lines script = setup;
  script.push_back(go);
  return {name, script, withinMs, [](const std::vector<Lines>&) {}};
}

// The node count of a search's final totals.
long long FinalNodes(const Lines& out) {
  for (auto line = out.rbegin(); line != out.rend(); ++line)
    if (line->starts_with("info nodes ") && Contains(*line, " time ")) return NumberAfter(*line, "nodes");
  return -1;
}

// The same search in a fresh engine and after another game and "ucinewgame": under Modern the
// second counts the nodes of the first (nothing of the game before is left), under Classic it
// profits from the tables of the game before.
RegressionCase NewGame(const std::string& search) {
  const std::string position = "position startpos moves e2e4";
  const bool fresh = search == "Modern";
  return {"ucinewgame after another game",
          {position, "go depth 9", "position startpos moves d2d4 d7d5 c2c4", "go depth 8", "ucinewgame", position,
           "go depth 9"},
          30000,
          [fresh](const std::vector<Lines>& searches) {
            const long long first = FinalNodes(searches[0]);
            const long long again = FinalNodes(searches[2]);
            ASSERT_GT(first, 0);
            if (fresh)
              EXPECT_EQ(again, first);
            else
              EXPECT_NE(again, first);
          },
          {search}};
}

bool IsBound(const std::string& line) { return Contains(line, "lowerbound") || Contains(line, "upperbound"); }

// The last line of a search that carries a score.
std::string LastScoreLine(const Lines& out) {
  for (auto line = out.rbegin(); line != out.rend(); ++line)
    if (Contains(*line, " score ")) return *line;
  return "";
}

// The last score of a search, however it ends, and the end of each iteration it completed: a
// line with the exact score, its depth and its line. `depth` 0: a search cut short.
RegressionCase ExactLastScore(const std::string& name, const std::string& go, int depth) {
  return {name,
          {"position startpos moves d2d4 d7d5 c2c4 e7e6 b1c3", go},
          30000,
          [depth](const std::vector<Lines>& searches) {
            const Lines& out = searches.back();
            const std::string last = LastScoreLine(out);
            EXPECT_FALSE(IsBound(last)) << last;
            EXPECT_TRUE(Contains(last, " depth ") && Contains(last, " pv ")) << last;
            for (int iteration = 1; iteration <= depth; iteration++) {
              const std::string start = "info depth " + std::to_string(iteration) + " seldepth ";
              const bool ended = std::any_of(out.begin(), out.end(), [&start](const std::string& line) {
                return line.starts_with(start) && Contains(line, " score ") && Contains(line, " pv ") && !IsBound(line);
              });
              EXPECT_TRUE(ended) << "no exact line at the end of iteration " << iteration;
            }
          }};
}

// The win/draw/loss words of a score line, {-1} when it has none.
std::vector<int> WdlOf(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  for (size_t i = 0; i + 3 < words.size(); i++)
    if (words[i] == "wdl") return {std::stoi(words[i + 1]), std::stoi(words[i + 2]), std::stoi(words[i + 3])};
  return {-1};
}

// With UCI_ShowWDL every score line carries three per mille figures that add up; `expected`, when
// given, is what each line must say (a table or a mate decides).
RegressionCase ShowsWdl(const std::string& name, const Lines& setup, const std::string& go,
                        const std::vector<int>& expected) {
  Lines script = {"setoption name UCI_ShowWDL value true"};
  script.insert(script.end(), setup.begin(), setup.end());
  script.push_back(go);
  return {name, script, 20000, [expected](const std::vector<Lines>& searches) {
            int lines = 0;
            for (const std::string& line : searches.back()) {
              if (!Contains(line, " score ")) continue;
              lines++;
              const std::vector<int> wdl = WdlOf(line);
              ASSERT_EQ(wdl.size(), 3u) << line;
              EXPECT_EQ(wdl[0] + wdl[1] + wdl[2], 1000) << line;
              for (int figure : wdl) EXPECT_TRUE(figure >= 0 && figure <= 1000) << line;
              if (!expected.empty()) {
                EXPECT_EQ(wdl, expected) << line;
              }
            }
            EXPECT_GT(lines, 0);
          }};
}

const std::string SYZYGY = std::string("setoption name SyzygyPath value ") + QEL_FIXTURE_DIR + "/syzygy";

const std::vector<RegressionCase> CASES = {
    // Boards crowded with queens: a quiescence search of millions of nodes, searched again by
    // each of the root's passes, once kept "go depth 1" from ever answering. The time allows for
    // the sanitizer build.
    Answers("depth 1 on a board of twelve queens and ten pawns",
            {"position fen 4qQ2/P3P2P/1rn2qP1/qq1K1Q1P/2RN3Q/kp2pR2/1pPn1P1q/1q1QrQ1q w - - 35 95"}, "go depth 1",
            60000),
    Answers("depth 1 on a board of twelve queens and seven pawns",
            {"position fen 2qq2Qn/3R1qB1/kpP3q1/npP2P2/1qQq4/1P1p2q1/3KQB2/r5qQ w - - 82 206"}, "go depth 1", 60000),
    // The FEN's halfmove clock counts even when the move number is too small for it: every move
    // but a capture or a pawn move ends the game in a draw.
    ScoreWithin("a clock of 99 at move 1 is one move from a draw", {"position fen 8/8/8/4k3/8/8/8/4K2Q w - - 99 1"},
                "6", -1, 1),
    // The tables' root ranking reads the same clock: the win is spoiled by the fifty-move rule.
    ScoreWithin("a clock of 60 at move 1 reaches the root ranking",
                {SYZYGY, "position fen 8/5K2/k7/8/8/8/1N6/5B2 b - - 60 1"}, "4", -1, -1),
    NewGame("Modern"),
    NewGame("Classic"),
    // A score a GUI takes for the final one is no bound.
    ExactLastScore("the last score of a completed search is exact", "go depth 9", 9),
    ExactLastScore("the last score of a search cut short is exact", "go nodes 150000", 0),
    // Win, draw and loss: from the model in the middlegame, from the tables or a mate where they
    // decide; only when asked for.
    ShowsWdl("wdl at the start", {"position startpos moves e2e4 e7e5"}, "go depth 8", {}),
    ShowsWdl("wdl of a mate", {"position fen 7k/5Q2/6K1/8/8/8/8/8 w - - 0 1"}, "go depth 4", {1000, 0, 0}),
    ShowsWdl("wdl of a side mated", {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}, "go depth 4", {0, 0, 1000}),
    ShowsWdl("wdl of a stalemate", {"position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1"}, "go depth 4", {0, 1000, 0}),
    ShowsWdl("wdl of a table loss", {SYZYGY, "position fen 8/5K2/k7/8/8/8/1N6/5B2 b - - 0 60"}, "go depth 6",
             {0, 0, 1000}),
    ShowsWdl("wdl of a win the fifty-move rule spoils", {SYZYGY, "position fen 8/5K2/k7/8/8/8/1N6/5B2 b - - 60 1"},
             "go depth 6", {0, 1000, 0}),
    {"no wdl unless asked for",
     {"position startpos", "go depth 6"},
     20000,
     [](const std::vector<Lines>& searches) {
       for (const std::string& line : searches.back()) EXPECT_FALSE(Contains(line, " wdl ")) << line;
     }},
};

struct RegressionRun {
  RegressionCase regression;
  std::string search;
};

std::ostream& operator<<(std::ostream& stream, const RegressionRun& run) {
  return stream << run.regression.name << " (" << run.search << ")";
}

std::vector<RegressionRun> AllRuns() {
  std::vector<RegressionRun> runs;
  for (const RegressionCase& c : CASES)
    for (const std::string& search : c.under) runs.push_back({c, search});
  return runs;
}

class Regressions : public testing::TestWithParam<RegressionRun> {};

TEST_P(Regressions, Hold) {
  const RegressionCase& c = GetParam().regression;
  EngineProcess engine = StartEngineWithoutBook();
  Exchange(engine, {"setoption name Search value " + GetParam().search});
  std::vector<Lines> searches;
  for (const std::string& line : c.script) {
    SendToEngine(engine, line);
    if (!line.starts_with("go")) continue;
    searches.push_back(ReadUntilPrefix(engine, "bestmove ", c.answerWithinMs));
    ASSERT_TRUE(!searches.back().empty() && searches.back().back().starts_with("bestmove "))
        << "no best move within " << c.answerWithinMs << " ms after \"" << line << "\"";
  }
  c.check(searches);
  Quit(engine);
}

INSTANTIATE_TEST_SUITE_P(Issue33, Regressions, testing::ValuesIn(AllRuns()),
                         [](const testing::TestParamInfo<RegressionRun>& param) {
                           std::string name = param.param.search + "_";
                           for (char c : param.param.regression.name)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

namespace fs = std::filesystem;

constexpr uid_t OTHER_USER = 65534;
const std::string SYZYGY_TABLES = QEL_FIXTURE_DIR "/syzygy";
const std::string GAVIOTA_TABLES = "/usr/share/gaviotatb/gtb4";

// qel under a shell that sets `setting` (variables, redirections) and then becomes qel (same pid).
EngineProcess StartEngineWith(const std::string& setting) {
  EngineProcess engine = StartEngine({"-c", setting + "; exec \"$0\"", QEL_BINARY}, "", "/bin/sh");
  SendToEngine(engine, "uci");
  ReadUntil(engine, "uciok");
  Exchange(engine, {"setoption name OwnBook value false"});
  return engine;
}

void CopyFixtureTables(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(SYZYGY_TABLES))
    fs::copy_file(entry.path(), folder / entry.path().filename());
}

// The pid of a process that has ended.
int EndedPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return int(child);
}

std::string FileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Files with table names, the kind's magic number and a size the library's own test lets
// through, but garbage inside: heads, indexes and blocks that cannot be right.
void MakeDamagedTables(const fs::path& folder) {
  const char* materials[] = {"KQvK",  "KRvK",  "KBvK",  "KNvK",  "KPvK",  "KQQvK", "KQRvK", "KQBvK", "KQNvK",
                             "KQPvK", "KRRvK", "KRBvK", "KRNvK", "KRPvK", "KBBvK", "KBNvK", "KBPvK", "KNNvK",
                             "KNPvK", "KPPvK", "KQvKQ", "KQvKR", "KQvKB", "KQvKN", "KQvKP", "KRvKR", "KRvKB",
                             "KRvKN", "KRvKP", "KBvKB", "KBvKN", "KBvKP", "KNvKN", "KNvKP", "KPvKP"};
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (const char* material : materials)
    for (const std::string suffix : {".rtbw", ".rtbz"}) {
      std::string data(64 * 40 + 16, '\0');
      for (char& byte : data) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = char(state);
      }
      const unsigned char wdl[] = {0x71, 0xE8, 0x23, 0x5D};
      const unsigned char dtz[] = {0xD7, 0x66, 0x0C, 0xA5};
      std::memcpy(data.data(), suffix == ".rtbw" ? wdl : dtz, 4);
      data[4] = char(data[4] & 0x01);
      std::ofstream(folder / (std::string(material) + suffix), std::ios::binary) << data;
    }
}

// A table cut by whole blocks (its size still 16 past a multiple of 64) used to pass and answer
// wrongly; it is left out, with its size and the size its head implies.
void TruncatedSyzygyTable() {
  TempDirectory folder;
  CopyFixtureTables(folder.path);
  fs::resize_file(folder.path / "KPvK.rtbw", 7824 - 10 * 64);
  EngineProcess engine = StartEngineWithoutBook();
  EXPECT_EQ(Exchange(engine, {"setoption name SyzygyPath value " + folder.path.string()}),
            (std::vector<std::string>{"info string Syzygy table " + (folder.path / "KPvK.rtbw").string() +
                                          " is 7184 bytes where its head implies 7824, left out",
                                      "info string Syzygy found 5 win/draw/loss and 5 distance-to-zero tables of "
                                      "up to 4 men"}));
  Quit(engine);
}

// Every SyzygyPath change used to leave a folder of links in the temporary folder. None stays
// after a change or at the end; one that a killed engine of this user left goes at the next
// start, and a folder of a running process or of another user stays.
void SyzygyLinkFolders() {
  TempDirectory temporary;
  const std::string dead = std::to_string(EndedPid());
  const std::string alive = std::to_string(getpid());
  const std::vector<std::string> stale = {"qel-syzygy-" + dead + "-AbC123", "qel-tables-" + dead + "-XyZ789",
                                          "qel-" + dead + "_12345"};
  const std::vector<std::string> kept = {"qel-syzygy-" + alive + "-Keep01", "qel-syzygy-" + dead + "-Other1"};
  for (const std::string& name : stale) {
    fs::create_directory(temporary.path / name);
    fs::create_symlink(SYZYGY_TABLES + "/KQvK.rtbw", temporary.path / name / "KQvK.rtbw");
  }
  ASSERT_EQ(mkfifo((temporary.path / stale[2] / "qel-uci1").c_str(), 0600), 0);
  for (const std::string& name : kept) fs::create_directory(temporary.path / name);
  ASSERT_EQ(chown((temporary.path / kept[1]).c_str(), OTHER_USER, OTHER_USER), 0);

  EngineProcess engine = StartEngineWith("export TMPDIR=" + temporary.path.string());
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(fs::symlink_status(temporary.path / name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(temporary.path / name)) << name;
  // The link folders there are the two that stay.
  auto onlyTheKeptOnes = [&] {
    std::vector<std::string> found = EntriesOf(temporary.path, "qel-syzygy-");
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    return found == expected;
  };
  for (int change = 0; change < 5; change++) {
    const std::vector<std::string> reply =
        Exchange(engine, {"setoption name SyzygyPath value " + (change % 2 ? "<empty>" : SYZYGY_TABLES)});
    EXPECT_FALSE(reply.empty());
    EXPECT_TRUE(onlyTheKeptOnes()) << "after change " << change;
  }
  Quit(engine);
  EXPECT_TRUE(onlyTheKeptOnes());
  // A termination while the tables are checked removes the folder too.
  fs::create_directory(temporary.path / "damaged");
  MakeDamagedTables(temporary.path / "damaged");
  for (int delayMs : {10, 40, 80}) {
    SCOPED_TRACE("terminated after " + std::to_string(delayMs) + " ms");
    EngineProcess checking = StartEngineWith("export TMPDIR=" + temporary.path.string());
    SendToEngine(checking,
                 "setoption name SyzygyPath value " + SYZYGY_TABLES + ":" + (temporary.path / "damaged").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(checking.pid, SIGTERM);
    EXPECT_EQ(WaitForExit(checking), 128 + SIGTERM);
    EXPECT_TRUE(onlyTheKeptOnes());
  }
}

// Another local user could keep the workers from starting by making the pipe folder
// "qel-<instance>" as soon as the shared names showed the instance. The folder now exists before
// any name does: the other user's attempts all fail and every chain starts.
void PipeFolderTakenAsTheNamesShow() {
  TempDirectory temporary;
  EngineProcess engine = StartEngineWith("export TMPDIR=" + temporary.path.string());
  const std::string prefix = "qel_" + std::to_string(engine.pid) + "_";
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::atomic<int> taken{0};
  std::thread other([&] {
    std::set<std::string> tried;
    while (!done) {
      DIR* names = opendir("/dev/shm");
      if (names == nullptr) return;
      while (const dirent* entry = readdir(names)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) != 0) continue;
        const size_t end = name.find('_', prefix.size());
        const std::string instance = name.substr(4, end == std::string::npos ? std::string::npos : end - 4);
        if (!tried.insert(instance).second) continue;
        seen++;
        const fs::path folder = temporary.path / ("qel-" + instance);
        if (mkdir(folder.c_str(), 0777) == 0) {
          taken++;
          chmod(folder.c_str(), 0777);
          if (chown(folder.c_str(), OTHER_USER, OTHER_USER) != 0) {}
        }
      }
      closedir(names);
    }
  });
  // Larger tables take longer to set up between their names and the workers' start.
  Exchange(engine, {"setoption name Hash value 256"});
  for (int processes : {3, 2, 3}) {
    SCOPED_TRACE(processes);
    const std::vector<std::string> reply =
        Exchange(engine, {"setoption name Threads value " + std::to_string(processes)});
    EXPECT_FALSE(AnyStartsWith(reply, "info string worker")) << (reply.empty() ? "" : reply.front());
    EXPECT_EQ(AwaitWorkers(engine.pid, size_t(processes - 1)).size(), size_t(processes - 1));
  }
  done = true;
  other.join();
  EXPECT_GT(seen, 0) << "the other user never saw a name";
  EXPECT_EQ(taken, 0);
  Quit(engine);
}

// A folder of damaged tables used to keep the engine from answering for 20 s to over two minutes
// (each table's check waited for its limit in turn), or crashed it. The check runs side by side
// with short limits: isready is answered and every table is named as left out.
void FolderOfDamagedSyzygyTables() {
  TempDirectory folder;
  MakeDamagedTables(folder.path);
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "setoption name SyzygyPath value " + folder.path.string());
  SendToEngine(engine, "isready");
  const std::vector<std::string> reply = ReadUntil(engine, "readyok", 30000);
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply.back(), "readyok");
  EXPECT_EQ(std::count_if(reply.begin(), reply.end(),
                          [](const std::string& line) {
                            return line.rfind("info string Syzygy table ", 0) == 0 && Contains(line, "left out");
                          }),
            70);
  EXPECT_TRUE(AnyStartsWith(reply, "info string Syzygy tables off, none found in"));
  SendToEngine(engine, "position fen 8/8/8/4k3/8/8/8/KR6 w - - 0 1");
  SendToEngine(engine, "go depth 6");
  EXPECT_FALSE(AwaitBestMove(engine, 10000).empty());
  Quit(engine);
}

// About 70 lines of "munmap: Invalid argument" per SyzygyPath change used to reach the GUI's log,
// and the library's complaints about damaged files. Nothing of a normal use goes to standard
// error, nor of a damaged folder, which the info strings report.
void NothingOnStandardError() {
  TempDirectory temporary;
  const fs::path log = temporary.path / "stderr.txt";
  fs::create_directory(temporary.path / "damaged");
  MakeDamagedTables(temporary.path / "damaged");
  {
    EngineProcess engine = StartEngineWith("exec 2>" + log.string());
    for (int change = 0; change < 4; change++) {
      Exchange(engine, {"setoption name SyzygyPath value " + SYZYGY_TABLES});
      SendToEngine(engine, "position fen 8/8/8/4k3/8/4PK2/8/8 b - - 0 1");
      SendToEngine(engine, "go depth 6");
      EXPECT_FALSE(AwaitBestMove(engine, 10000).empty());
    }
    Exchange(engine, {"setoption name SyzygyPath value " + (temporary.path / "damaged").string()});
    Exchange(engine, {"setoption name SyzygyPath value <empty>"});
    Quit(engine);
  }
  EXPECT_EQ(FileText(log), "");
}

// A SyzygyPath or NalimovPath longer than 499 characters used to be ignored: paths up to the line
// limit are used.
void LongTablePaths() {
  TempDirectory temporary;
  const fs::path deep = temporary.path / std::string(200, 'd') / std::string(200, 'e') / std::string(200, 'f');
  fs::create_directories(deep / "syzygy");
  CopyFixtureTables(deep / "syzygy");
  fs::create_directory_symlink(GAVIOTA_TABLES, deep / "gaviota");
  ASSERT_GT((deep / "syzygy").string().size(), 600u);
  EngineProcess engine = StartEngineWithoutBook();
  EXPECT_EQ(Exchange(engine, {"setoption name SyzygyPath value " + (deep / "syzygy").string()}),
            std::vector<std::string>{
                "info string Syzygy found 6 win/draw/loss and 6 distance-to-zero tables of up to 4 men"});
  const std::vector<std::string> reply =
      Exchange(engine, {"setoption name NalimovPath value " + (deep / "gaviota").string()});
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0].rfind("info string NalimovPath " + (deep / "gaviota").string() + " holds ", 0), 0u) << reply[0];
  Quit(engine);
}

// ---- Scenes: faults that need folders, files, another user or signals around the engine ----------

TEST(RegressionScenes, EachSceneGetsItsSoundAnswer) {
  struct Case {
    const char* name;
    void (*run)();
  };
  const Case cases[] = {
      {"a Syzygy table cut by whole blocks", TruncatedSyzygyTable},
      {"Syzygy link folders in the temporary folder", SyzygyLinkFolders},
      {"another user makes the pipe folder as the names show", PipeFolderTakenAsTheNamesShow},
      {"a folder of damaged Syzygy tables", FolderOfDamagedSyzygyTables},
      {"nothing on standard error", NothingOnStandardError},
      {"table paths longer than 499 characters", LongTablePaths},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

}  // namespace
