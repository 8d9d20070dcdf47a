// The Windows program under Wine: what the Win32 platform layer changes, end to end. Every engine
// runs behind qel-gui-pipes.exe, which starts it with Windows pipes as a GUI does.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_process.h"

namespace {

namespace fs = std::filesystem;

const std::string WINDOWS_DIR = QEL_WINDOWS_DIR;
const std::string ENGINE = WINDOWS_DIR + "/qel.exe";
const std::string THREE_PROCESS_ENGINE = WINDOWS_DIR + "/tests/wine/qel-3.exe";
const std::string GUI_PIPES = WINDOWS_DIR + "/tests/wine/qel-gui-pipes.exe";
const std::string KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// A Windows program started as Wine starts it here: in the prefix of this build, without a
// display or Wine's diagnostics. Wine's own processes (its server and services) outlive the
// program that started them and keep its standard error, so that goes to a log in the build
// folder, never to the output of the tests, which the test runner reads to its end.
void UseTestPrefix() {
  setenv("WINEPREFIX", QEL_WINE_PREFIX, 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

EngineProcess StartUnderWine(std::vector<std::string> arguments, const std::string& directory = "") {
  UseTestPrefix();
  arguments.insert(arguments.begin(), {"-c", "log=$1; shift; exec \"$@\" 2>>\"$log\"", "sh", QEL_WINE_LOG, QEL_WINE});
  return StartEngine(arguments, directory, "/bin/sh");
}

EngineProcess StartWindowsEngine(const std::string& engine = ENGINE, const std::string& directory = "") {
  return StartUnderWine({GUI_PIPES, engine}, directory);
}

struct ToolRun {
  int exitCode;
  std::vector<std::string> lines;  // standard output, without the carriage returns of text mode
};

ToolRun OutputOf(EngineProcess process) {
  ToolRun run;
  for (std::string line; ReadEngineLine(process, line, 30000);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    run.lines.push_back(line);
  }
  run.exitCode = WaitForExit(process, 30000);
  return run;
}

ToolRun RunLinuxTool(const char* binary, const std::vector<std::string>& arguments, const std::string& directory = "") {
  return OutputOf(StartEngine(arguments, directory, binary));
}

ToolRun RunWindowsTool(const std::string& tool, std::vector<std::string> arguments, const std::string& directory = "") {
  arguments.insert(arguments.begin(), WINDOWS_DIR + "/" + tool);
  return OutputOf(StartUnderWine(arguments, directory));
}

std::string Uci(EngineProcess& engine) {
  SendToEngine(engine, "uci");
  const std::vector<std::string> reply = ReadUntil(engine, "uciok", 10000);
  return reply.empty() ? "" : reply.back();
}

// Sends the lines; each "go" is answered up to its best move before the next line goes out.
std::vector<std::string> Converse(EngineProcess& engine, const std::vector<std::string>& lines) {
  std::vector<std::string> reply;
  for (const std::string& line : lines) {
    SendToEngine(engine, line);
    if (!line.starts_with("go")) continue;
    for (const std::string& answer : ReadUntilPrefix(engine, "bestmove", 20000)) reply.push_back(answer);
  }
  for (const std::string& answer : Exchange(engine, {})) reply.push_back(answer);
  return reply;
}

// The clock readings are the only figures in which two runs of one search may differ.
std::vector<std::string> WithoutClockReadings(const std::vector<std::string>& lines) {
  const std::regex reading(" (time|nps) [0-9]+");
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (!line.starts_with("info cpuload")) kept.push_back(std::regex_replace(line, reading, " $1 _"));
  return kept;
}

TEST(WindowsEngine, AnswersLineForLineAsTheLinuxEngine) {
  const std::vector<std::string> script = {
      "uci",
      "askinfo",
      "setoption name MultiPV value 100",
      "setoption name MultiPV value 1",
      "setoption name Hash value 1",
      "setoption name OwnBook value false",
      "position fen kk6/8/8/8/8/8/8/K7 w - - 0 1",
      "position startpos moves e2e4 e7e6 e4e6",
      "go depth 7",
      "request position fen rnbqkbnr/pppp1ppp/4p3/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
      "position fen " + KIWIPETE,
      "go depth 6",
      "position startpos moves d2d4 d7d5",
      "go nodes 20000",
  };
  TempDirectory directory;  // without a book
  EngineProcess linuxEngine = StartEngine({}, directory.path.string());
  const std::vector<std::string> expected = WithoutClockReadings(Converse(linuxEngine, script));
  Quit(linuxEngine);
  EngineProcess windowsEngine = StartWindowsEngine(ENGINE, directory.path.string());
  const std::vector<std::string> answered = WithoutClockReadings(Converse(windowsEngine, script));
  Quit(windowsEngine);
  ASSERT_GT(expected.size(), 40u);
  EXPECT_EQ(answered, expected);
}

// The Windows name of a Linux path: Wine's drive Z: is the root.
std::string WindowsPath(const fs::path& path) {
  std::string name = "Z:" + fs::absolute(path).string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

const std::string GAVIOTA_TABLES = "/usr/share/gaviotatb/gtb4";
const std::string SYZYGY_TABLES = std::string(QEL_FIXTURE_DIR) + "/syzygy";
const char KRK[] = "8/8/8/8/8/2k5/8/K1R5 b - - 0 1";   // mated in 15 moves
const char KPK[] = "8/8/3k4/8/8/3K4/3P4/8 w - - 0 1";  // won by Kc4, Kd4 or Ke4 alone

// An option set as the GUI sets it; the table check runs processes of its own, slow under Wine and
// slower still beside the other tests: the answer may take a minute on a loaded machine.
std::vector<std::string> SetOption(EngineProcess& engine, const std::string& line) {
  SendToEngine(engine, line);
  SendToEngine(engine, "isready");
  std::vector<std::string> reply = ReadUntil(engine, "readyok", 90000);
  if (!reply.empty() && reply.back() == "readyok") reply.pop_back();
  return reply;
}

// The score of the last full line before the best move ("cp 24999", "mate -15") and the move.
std::pair<std::string, std::string> ScoreAndMove(EngineProcess& engine, const std::string& fen, const std::string& go) {
  SendToEngine(engine, "position fen " + fen);
  SendToEngine(engine, go);
  std::string score;
  std::string move;
  const std::regex line("info score (cp -?[0-9]+|mate -?[0-9]+)  .*pv .*");
  std::smatch match;
  for (const std::string& text : ReadUntilPrefix(engine, "bestmove", 20000)) {
    if (std::regex_match(text, match, line)) score = match[1];
    if (text.starts_with("bestmove ")) move = text.substr(9, 4);
  }
  return {score, move};
}

// Which build has which tables is the Windows script's to say: a library it could not fetch or
// build leaves its kind of table out, and the engine says so.
#define SKIP_WITHOUT(reply, kind)                                                                            \
  if (!(reply).empty() && (reply)[0].starts_with("info string QEL has no " kind " support in this build")) { \
    GTEST_SKIP() << (reply)[0];                                                                              \
  }

TEST(WindowsEngine, GaviotaTablesGiveTheMateDistance) {
  EngineProcess engine = StartWindowsEngine();
  ASSERT_EQ(Uci(engine), "uciok");
  const std::string tables = WindowsPath(GAVIOTA_TABLES);
  const std::vector<std::string> found = SetOption(engine, "setoption name NalimovPath value " + tables);
  SKIP_WITHOUT(found, "tablebase");
  EXPECT_EQ(found,
            std::vector<std::string>{"info string NalimovPath " + tables + " holds 5 tablebases of up to 3 men"});
  // As the Linux engine: mated in 15 moves, whatever the depth.
  EXPECT_EQ(ScoreAndMove(engine, KRK, "go depth 6").first, "mate -15");
  EXPECT_EQ(SetOption(engine, "setoption name NalimovPath value Z:\\nowhere"),
            std::vector<std::string>{"info string NalimovPath Z:\\nowhere is no folder"});
  EXPECT_NE(ScoreAndMove(engine, KRK, "go depth 6").first, "mate -15");
  Quit(engine);
}

TEST(WindowsEngine, SyzygyTablesKeepTheWinAtTheRoot) {
  EngineProcess engine = StartWindowsEngine();
  ASSERT_EQ(Uci(engine), "uciok");
  SendToEngine(engine, "setoption name OwnBook value false");
  const std::string tables = WindowsPath(SYZYGY_TABLES);
  // Folders joined by ';', after drive letters.
  const std::vector<std::string> found = SetOption(engine, "setoption name SyzygyPath value Z:\\nowhere;" + tables);
  SKIP_WITHOUT(found, "Syzygy");
  EXPECT_EQ(found, (std::vector<std::string>{
                       "info string SyzygyPath folder Z:\\nowhere does not exist",
                       "info string Syzygy found 6 win/draw/loss and 6 distance-to-zero tables of up to 4 men"}));
  for (const char* search : {"Classic", "Modern"}) {
    SCOPED_TRACE(search);
    SendToEngine(engine, std::string("setoption name Search value ") + search);
    const auto [score, move] = ScoreAndMove(engine, KPK, "go depth 8");
    EXPECT_EQ(score, "cp 24999");
    EXPECT_TRUE(move == "d3c4" || move == "d3d4" || move == "d3e4") << move;
  }
  EXPECT_EQ(SetOption(engine, "setoption name SyzygyPath value <empty>"),
            std::vector<std::string>{"info string Syzygy tables off"});
  Quit(engine);
}

// A folder name beyond ASCII, as a GUI writes it, in the system's ANSI code page: the engine finds
// the folder and opens its tables under the same name.
TEST(WindowsEngine, TablesInAFolderWithAnAccentedName) {
  TempDirectory parent;
  const fs::path folder = parent.path / "j\xC3\xB6rg";  // "jörg" in the Linux file system's UTF-8
  fs::create_directory(folder);
  for (const char* name : {"KQvK.rtbw", "KQvK.rtbz"}) fs::copy_file(SYZYGY_TABLES + "/" + name, folder / name);
  // Wine's ANSI code page follows the locale: under C.UTF-8 (Debian's own) it is 1252.
  setenv("LANG", "C.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  EngineProcess engine = StartWindowsEngine();
  ASSERT_EQ(Uci(engine), "uciok");
  const std::string ansi = WindowsPath(parent.path) + "\\j\xF6rg";
  const std::vector<std::string> found = SetOption(engine, "setoption name SyzygyPath value " + ansi);
  SKIP_WITHOUT(found, "Syzygy");
  EXPECT_EQ(found, std::vector<std::string>{
                       "info string Syzygy found 1 win/draw/loss and 1 distance-to-zero tables of up to 3 men"});
  Quit(engine);
}

// A table cut short, or with garbage behind a sound head, is left out with the line that the
// Linux engine gives; the check runs in a child process that may fault.
TEST(WindowsEngine, DamagedTablesAreLeftOut) {
  TempDirectory gaviota;
  TempDirectory syzygy;
  for (const fs::directory_entry& table : fs::directory_iterator(GAVIOTA_TABLES))
    fs::copy_file(table.path(), gaviota.path / table.path().filename());
  for (const char* name : {"KQvK.rtbw", "KQvK.rtbz", "KPvK.rtbw", "KPvK.rtbz", "KBNvK.rtbw", "KBNvK.rtbz"})
    fs::copy_file(SYZYGY_TABLES + "/" + name, syzygy.path / name);
  auto overwrite = [](const fs::path& file, int offset, int bytes) {
    std::fstream garbage(file, std::ios::in | std::ios::out | std::ios::binary);
    garbage.seekp(offset);
    for (int i = 0; i < bytes; i++) garbage.put(char(0xFF));
  };
  overwrite(gaviota.path / "kqk.gtb.cp4", 700, 4);
  fs::resize_file(syzygy.path / "KPvK.rtbw", 1000);
  overwrite(syzygy.path / "KBNvK.rtbz", 4, 4096);

  EngineProcess engine = StartWindowsEngine();
  ASSERT_EQ(Uci(engine), "uciok");
  SendToEngine(engine, "setoption name OwnBook value false");
  const std::string gaviotaPath = WindowsPath(gaviota.path);
  const std::vector<std::string> gaviotaReply = SetOption(engine, "setoption name NalimovPath value " + gaviotaPath);
  if (gaviotaReply.empty() || !gaviotaReply[0].starts_with("info string QEL has no tablebase support")) {
    EXPECT_EQ(gaviotaReply, (std::vector<std::string>{
                                "info string tablebase file kqk.gtb.cp4 is damaged and left out",
                                "info string NalimovPath " + gaviotaPath + " holds 4 tablebases of up to 3 men"}));
  }
  const std::string syzygyPath = WindowsPath(syzygy.path);
  // KPvK.rtbz does not count: without its win/draw/loss table the library never reads it.
  const std::vector<std::string> syzygyReply = SetOption(engine, "setoption name SyzygyPath value " + syzygyPath);
  if (syzygyReply.empty() || !syzygyReply[0].starts_with("info string QEL has no Syzygy support")) {
    EXPECT_EQ(syzygyReply,
              (std::vector<std::string>{
                  "info string Syzygy table " + syzygyPath + "\\KPvK.rtbw is damaged and left out",
                  "info string Syzygy table " + syzygyPath + "\\KBNvK.rtbz is damaged and left out",
                  "info string Syzygy found 2 win/draw/loss and 1 distance-to-zero tables of up to 4 men"}));
  }
  for (const char* fen : {KRK, KPK, "8/8/8/8/8/5k2/8/4BNK1 w - - 0 1"}) {
    SCOPED_TRACE(fen);
    EXPECT_TRUE(std::regex_match(ScoreAndMove(engine, fen, "go depth 6").second, std::regex("[a-h][1-8][a-h][1-8]")));
  }
  Quit(engine);
}

// A network file of the engine's format (src/eval/nnue/reader.h), its weights from a fixed
// sequence: 768 inputs, 256 neurons, output weights within ±128.
void WriteNetworkFile(const fs::path& path) {
  std::vector<uint8_t> payload;
  uint32_t state = 12345;
  auto next = [&](int low, int high) {
    state = state * 1103515245u + 12345u;
    return low + int((state >> 8) % uint32_t(high - low + 1));
  };
  auto put16 = [&](int value) {
    payload.push_back(uint8_t(value));
    payload.push_back(uint8_t(uint16_t(value) >> 8));
  };
  for (int i = 0; i < 768 * 256; i++) put16(next(-50, 50));
  for (int i = 0; i < 256; i++) put16(next(0, 150));
  for (int i = 0; i < 512; i++) put16(next(-128, 128));
  put16(next(-1000, 1000));
  uint32_t checksum = 2166136261u;
  for (const uint8_t byte : payload) checksum = (checksum ^ byte) * 16777619u;
  std::vector<uint8_t> file = {'Q', 'E', 'L', 'N', 'N', 'U', 'E', '1'};
  for (const uint32_t word : {768u, 256u, 255u, 64u, 400u, uint32_t(payload.size()), checksum})
    for (int i = 0; i < 4; i++) file.push_back(uint8_t(word >> (8 * i)));
  file.insert(file.end(), payload.begin(), payload.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// The network read by the Windows program (its own kernels, AVX2 or plain as the processor has)
// leads Modern to the same lines, node for node.
TEST(WindowsEngine, SearchesWithANetworkAsTheLinuxEngine) {
  const std::vector<std::string> script = {
      "uci",
      "setoption name Hash value 1",
      "setoption name OwnBook value false",
      "setoption name Search value Modern",
      "setoption name EvalFile value net.nnue",
      "position fen " + KIWIPETE,
      "go depth 8",
      "position startpos moves e2e4 c7c5 g1f3",
      "go depth 8",
  };
  TempDirectory directory;
  WriteNetworkFile(directory.path / "net.nnue");
  // The current move is shown after a time, which differs from run to run.
  auto answers = [&](EngineProcess engine) {
    std::vector<std::string> kept;
    for (const std::string& line : WithoutClockReadings(Converse(engine, script)))
      if (line.find(" currmove ") == std::string::npos) kept.push_back(line);
    Quit(engine);
    return kept;
  };
  const std::vector<std::string> expected = answers(StartEngine({}, directory.path.string()));
  const std::vector<std::string> answered = answers(StartWindowsEngine(ENGINE, directory.path.string()));
  ASSERT_GT(expected.size(), 30u);
  EXPECT_NE(std::find(expected.begin(), expected.end(), "info string EvalFile net.nnue loaded: 394790 bytes"),
            expected.end());
  EXPECT_EQ(answered, expected);
}

TEST(WindowsEngine, PlaysOnTheClock) {
  EngineProcess engine = StartWindowsEngine();
  ASSERT_EQ(Uci(engine), "uciok");
  // 10 s held back from 30 s: a budget of about 0.6 s, and nothing but the clock ends the search.
  SendToEngine(engine, "position fen " + KIWIPETE);
  SendToEngine(engine, "go wtime 30000 btime 30000");
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 10000);
  ASSERT_GT(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("bestmove [a-h][1-8][a-h][1-8].*"))) << lines.back();
  Quit(engine);
}

TEST(WindowsEngine, AnswersIsReadyAndStopDuringASearch) {
  EngineProcess engine = StartWindowsEngine();
  ASSERT_EQ(Uci(engine), "uciok");
  SendToEngine(engine, "setoption name OwnBook value false");
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go infinite");
  ASSERT_FALSE(ReadUntilPrefix(engine, "info depth 5 ", 20000).empty());
  SendToEngine(engine, "isready");
  const std::vector<std::string> ready = ReadUntilPrefix(engine, "readyok", 5000);
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready.back(), "readyok");
  for (const std::string& line : ready) EXPECT_FALSE(line.starts_with("bestmove")) << "the search ended on its own";
  SendToEngine(engine, "stop");
  const std::vector<std::string> stopped = ReadUntilPrefix(engine, "bestmove", 5000);
  ASSERT_FALSE(stopped.empty());
  EXPECT_TRUE(std::regex_match(stopped.back(), std::regex("bestmove [a-h][1-8][a-h][1-8] ponder [a-h][1-8][a-h][1-8]")))
      << stopped.back();
  Quit(engine);
}

TEST(WindowsEngine, EndOfInputDuringASearchEndsLikeQuit) {
  EngineProcess engine = StartWindowsEngine();
  ASSERT_EQ(Uci(engine), "uciok");
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go infinite");
  ASSERT_FALSE(ReadUntilPrefix(engine, "info depth 3 ", 20000).empty());
  CloseEngineInput(engine);
  EXPECT_EQ(WaitForExit(engine), 0);
}

TEST(WindowsEngine, PlaysFromTheBookOfItsOwnBuilder) {
  TempDirectory windowsBook;
  TempDirectory linuxBook;
  const std::string games = std::string(QEL_FIXTURE_DIR) + "/book_games.pgn";
  const std::vector<std::string> build = {"build", games, "-o", "qel.book"};
  ASSERT_EQ(RunWindowsTool("qel-book.exe", build, windowsBook.path.string()).exitCode, 0);
  ASSERT_EQ(RunLinuxTool(QEL_LINUX_BOOK_BINARY, build, linuxBook.path.string()).exitCode, 0);
  // The same book, but for the line ends of text mode.
  auto text = [](const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::erase(content, '\r');
    return content;
  };
  const std::string book = text(windowsBook.path / "qel.book");
  EXPECT_FALSE(book.empty());
  EXPECT_EQ(book, text(linuxBook.path / "qel.book"));

  EngineProcess engine = StartWindowsEngine(ENGINE, windowsBook.path.string());
  ASSERT_EQ(Uci(engine), "uciok");
  SendToEngine(engine, "position startpos moves e2e4");
  SendToEngine(engine, "go wtime 60000 btime 60000");
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 10000);
  // A book move comes at once, without a search line before it.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0] == "bestmove e7e5" || lines[0] == "bestmove c7c5") << lines[0];
  Quit(engine);
}

// The engine started by hand on a terminal, which Wine turns into a console: the engine polls the
// console's key events.
EngineProcess StartOnConsole() {
  UseTestPrefix();
  const winsize wide{50, 1000, 0, 0};  // no line of the engine is wrapped
  int terminal = -1;
  EngineProcess engine;
  engine.pid = forkpty(&terminal, nullptr, nullptr, &wide);
  if (engine.pid == 0) {
    const int log = open(QEL_WINE_LOG, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) dup2(log, 2);
    execl(QEL_WINE, QEL_WINE, ENGINE.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  engine.fromEngine = terminal;
  engine.toEngine = dup(terminal);
  engine.onTerminal = true;
  return engine;
}

// Wine's console takes the terminal over (out of line mode) once it runs; keys typed before
// then would reach it as other keys.
bool AwaitConsole(EngineProcess& engine, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    termios mode;
    if (tcgetattr(engine.fromEngine, &mode) == 0 && (mode.c_lflag & ICANON) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Keys as typed: the console's Enter is a carriage return.
void Type(EngineProcess& engine, const std::string& keys) {
  if (write(engine.toEngine, keys.data(), keys.size()) != ssize_t(keys.size())) ADD_FAILURE() << "cannot type " << keys;
}

// A console line counts as input only once its Enter is in: a half-typed command never makes the
// search wait for the rest of it.
TEST(WindowsEngine, PollsTheConsoleForFinishedLines) {
  EngineProcess engine = StartOnConsole();
  ASSERT_GT(engine.pid, 0);
  // Wine's console host starts slowly on a loaded machine.
  ASSERT_TRUE(AwaitConsole(engine, 30000));
  Type(engine, "uci\r");
  ASSERT_FALSE(ReadUntilPrefix(engine, "uciok", 30000).empty());
  Type(engine, "setoption name OwnBook value false\rposition startpos\rgo infinite\r");
  ASSERT_FALSE(ReadUntilPrefix(engine, "info depth 5 ", 20000).empty());
  Type(engine, "isrea");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ReadUntilPrefix(engine, "no line begins so", 200);  // what was under way when the keys came
  EXPECT_FALSE(ReadUntilPrefix(engine, "info", 3000).empty()) << "the search waits for a line";
  Type(engine, "dy\r");
  const std::vector<std::string> ready = ReadUntilPrefix(engine, "readyok", 5000);
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready.back(), "readyok");
  for (const std::string& line : ready) EXPECT_FALSE(line.starts_with("bestmove")) << "the search ended on its own";
  Type(engine, "stop\r");
  const std::vector<std::string> stopped = ReadUntilPrefix(engine, "bestmove", 5000);
  ASSERT_FALSE(stopped.empty());
  EXPECT_TRUE(stopped.back().starts_with("bestmove "));
  Type(engine, "quit\r");
  EXPECT_EQ(WaitForExit(engine), 0);
}

// The live Wine processes that run `engine` as a worker of `instance`: their command lines are
// the Windows ones, the executable's path and the two arguments.
std::vector<Worker> WorkersOf(const std::string& engine, const std::string& instance) {
  std::vector<Worker> workers;
  const std::string name = fs::path(engine).filename().string();
  for (const LiveProcess& process : LiveProcesses()) {
    const std::vector<std::string>& arguments = process.arguments;
    if (arguments.size() == 3 && arguments[0].ends_with("\\" + name) && arguments[2] == instance)
      workers.push_back({process.pid, std::atoi(arguments[1].c_str())});
  }
  return workers;
}

std::set<int> WorkerIndicesWithin(const std::string& instance, size_t expected, int timeoutMs) {
  std::set<int> indices;
  for (int waited = 0;; waited += 50) {
    indices.clear();
    for (const Worker& worker : WorkersOf(THREE_PROCESS_ENGINE, instance)) indices.insert(worker.index);
    if (indices.size() == expected || waited >= timeoutMs) return indices;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Starts the chain of the three-process engine; the instance name, which the debug line of the
// first worker's start tells.
std::string StartChain(EngineProcess& engine) {
  if (Uci(engine) != "uciok") return "";
  SendToEngine(engine, "debug on");
  std::string instance;
  std::smatch spawned;
  for (const std::string& line : Exchange(engine, {"setoption name Hash value 4"}))
    if (std::regex_match(line, spawned, std::regex("info string Spawned \\(2 ([0-9]+_[0-9]+)\\) [1-9][0-9]*")))
      instance = spawned[1];
  SendToEngine(engine, "debug off");
  if (instance.empty()) {
    ADD_FAILURE() << "no worker was started";
    return instance;
  }
  EXPECT_EQ(WorkerIndicesWithin(instance, 2, 3000), (std::set<int>{1, 2}));
  return instance;
}

TEST(WindowsEngine, ThreeProcessesSearchTogetherAndQuit) {
  EngineProcess engine = StartWindowsEngine(THREE_PROCESS_ENGINE);
  const std::string instance = StartChain(engine);
  ASSERT_FALSE(instance.empty());
  SendToEngine(engine, "position startpos moves e2e4");
  SendToEngine(engine, "go movetime 1500");
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 10000);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("bestmove "));
  // The load sums the three processes' thread times from the shared block, which can pass what a
  // GUI reads as per mille: it is held there. (How far each process gets depends on the machine's
  // other load, so only the bounds.)
  int load = 0;
  for (const std::string& line : lines) std::sscanf(line.c_str(), "info cpuload %d", &load);
  EXPECT_GT(load, 0);
  EXPECT_LE(load, 1000);
  Quit(engine);
  EXPECT_TRUE(WorkerIndicesWithin(instance, 0, 3000).empty());
}

// Ended as the task manager ends a process, the master releases nothing itself: its workers
// find their upstream pipe broken in the middle of a search and quit.
TEST(WindowsEngine, WorkersQuitWhenTheirMasterIsKilled) {
  EngineProcess engine = StartWindowsEngine(THREE_PROCESS_ENGINE);
  const std::string instance = StartChain(engine);
  ASSERT_FALSE(instance.empty());
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go infinite");
  ASSERT_FALSE(ReadUntilPrefix(engine, "info depth 5 ", 20000).empty());
  // The instance is named after its master's process id.
  const std::string master = instance.substr(0, instance.find('_'));
  EXPECT_EQ(OutputOf(StartUnderWine({"taskkill", "/F", "/PID", master})).exitCode, 0);
  EXPECT_TRUE(WorkerIndicesWithin(instance, 0, 3000).empty());
  WaitForExit(engine);
}

// A Windows name cannot be removed while a process holds it: a Hash change waits for the
// workers of the old chain to let go of the old tables, here for one held still for a second.
TEST(WindowsEngine, HashChangeWaitsForTheOldChainToLetGo) {
  EngineProcess engine = StartWindowsEngine(THREE_PROCESS_ENGINE);
  const std::string instance = StartChain(engine);
  ASSERT_FALSE(instance.empty());
  int lastWorker = -1;
  for (const Worker& worker : WorkersOf(THREE_PROCESS_ENGINE, instance))
    if (worker.index == 1) lastWorker = worker.pid;
  ASSERT_GT(lastWorker, 0);
  kill(lastWorker, SIGSTOP);
  SendToEngine(engine, "setoption name Hash value 2");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  kill(lastWorker, SIGCONT);
  SendToEngine(engine, "isready");
  const std::vector<std::string> ready = ReadUntilPrefix(engine, "readyok", 10000);
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready.back(), "readyok");
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go movetime 300");
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 10000);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("bestmove "));
  Quit(engine);
  EXPECT_TRUE(WorkerIndicesWithin(instance, 0, 3000).empty());
}

TEST(WindowsTools, PerftCountsTheMoveTree) {
  const ToolRun run = RunWindowsTool("qel-perft.exe", {"3", KIWIPETE});
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.lines.size(), 48u + 2u);  // one line per root move, an empty line, the total
  EXPECT_EQ(run.lines.back(), "Nodes searched: 97862");
}

// Both searches do the same on both systems: the node count of the benchmark is their signature.
TEST(WindowsTools, BenchmarkHasTheSignatureOfTheLinuxBuild) {
  auto nodes = [](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      if (line.starts_with("nodes ")) return line;
    return std::string();
  };
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"5"}, {"--modern", "8"}}) {
    const ToolRun windowsBench = RunWindowsTool("qel-bench.exe", arguments);
    const ToolRun linuxBench = RunLinuxTool(QEL_LINUX_BENCH_BINARY, arguments);
    EXPECT_EQ(windowsBench.exitCode, 0);
    EXPECT_EQ(linuxBench.exitCode, 0);
    EXPECT_FALSE(nodes(linuxBench.lines).empty());
    EXPECT_EQ(nodes(windowsBench.lines), nodes(linuxBench.lines)) << arguments[0];
  }
}

}  // namespace
