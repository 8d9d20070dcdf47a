// Broken and hostile input through the real engine: each case gets its sound answer, the engine
// still answers "isready" and quits cleanly, and no shared-memory name of it stays behind. Run
// in the sanitizer build too, where a read out of bounds on the way fails the case.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/pattern.h"
#include "board/movegen.h"
#include "book/book.h"
#include "engine_process.h"
#include "frontend/position_command.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

enum BookKind { NO_BOOK, FIFO_BOOK, DEV_ZERO_BOOK, STALE_BOOK };

// A book whose token for the position after 1. e4 d5 2. Bb5+ names a move that leaves the black
// king in check.
std::string StaleBook() {
  LoadFen(START_FEN);
  HandlePosition("position startpos moves e2e4 d7d5 f1b5");
  Move order[MAX_LIST_ENTRIES];
  const int count = BookOrder(order);
  int illegal = 0;
  while (illegal < count - 1 && IsLegalMove(order[illegal], BLACK)) illegal++;
  char token[64];
  std::snprintf(token, sizeof token, "%08X-%c00103200064000280001E0001E\n", pos.hashKey.lock, 'A' + illegal);
  return token;
}

void MakeBook(BookKind kind, const fs::path& folder) {
  const fs::path book = folder / BOOK_FILE_NAME;
  if (kind == FIFO_BOOK) {
    ASSERT_EQ(mkfifo(book.c_str(), 0600), 0);
  }
  if (kind == DEV_ZERO_BOOK) fs::create_symlink("/dev/zero", book);
  if (kind == STALE_BOOK) std::ofstream(book) << StaleBook();
}

std::vector<std::string> NamesLeft(int pid) {
  std::vector<std::string> names;
  const std::string prefix = "qel_" + std::to_string(pid) + "_";
  for (const auto& entry : fs::directory_iterator("/dev/shm"))
    if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename());
  return names;
}

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

struct Case {
  const char* name;
  BookKind book;
  // Lines to send, and lines to wait for: a step that begins with "<" is the start of a line
  // that must come (within 20 s) before the next step is taken.
  std::vector<std::string> steps;
  const char* never;  // text that no answer may hold; empty for none
};

const std::string LONGEST_PATH_LINE = "setoption name NalimovPath value " + std::string(LINE_BUFFER_MAX - 33, 'a');

const std::vector<Case> CASES = {
    // The quiescence test of the checks before it read before the per-ply arrays.
    {"check at the root", NO_BOOK, {"position startpos moves e2e4 d7d5 f1b5", "go depth 3", "<bestmove "}, ""},
    // The pawn in front of e6 is a king: the square is dropped, and d5e6 is no move.
    {"en passant onto a king",
     NO_BOOK,
     {"position fen 8/8/8/3Pk3/8/8/8/4K3 w - e6 0 1 moves d5e6",
      "<info string position refused, not a legal move: d5e6", "go depth 4", "<bestmove 0000"},
     "score mate"},
    {"sound en passant",
     NO_BOOK,
     {"position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 3 moves e5d6", "go depth 1", "<bestmove e8"},
     "not a legal move"},
    {"a pawn on the last rank",
     NO_BOOK,
     {"position fen k6P/8/8/8/8/8/8/K7 w - - 0 1",
      "<info string position refused, a pawn stands on the first or last rank"},
     ""},
    // "go depth" leaves the clock at UNLIMITED_MS, whose seconds no int holds; a bare "go" keeps it.
    {"a bare go after an analysis", NO_BOOK, {"go depth 1", "<bestmove ", "go", "<bestmove "}, ""},
    {"moves to go past any int", NO_BOOK, {"go wtime 1000 btime 1000 movestogo 2147483647", "<bestmove "}, ""},
    // A lone CR, CR LF (SendToEngine adds the LF) and white space before a command.
    {"line ends and leading blanks",
     NO_BOOK,
     {"  isready\risready\r\r\tisready\r", "<readyok", "<readyok", "<readyok"},
     ""},
    {"a CR LF line at the limit",
     NO_BOOK,
     {LONGEST_PATH_LINE + "\r", "<info string NalimovPath " + std::string(LINE_BUFFER_MAX - 33, 'a') + " is no folder"},
     "line longer than"},
    {"a FIFO as the book",
     FIFO_BOOK,
     {"position startpos", "go depth 1", "<info string qel.book is no regular file of at most 64 MB", "<bestmove "},
     ""},
    {"a link to /dev/zero as the book",
     DEV_ZERO_BOOK,
     {"position startpos", "go depth 1", "<info string qel.book is no regular file of at most 64 MB", "<bestmove "},
     ""},
    {"a stale book in check",
     STALE_BOOK,
     {"position startpos moves e2e4 d7d5 f1b5", "go wtime 10000 btime 10000", "<info string qel.book names",
      "<bestmove "},
     ""},
};

TEST(HostileInput, EveryCaseGetsItsSoundAnswer) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    TempDirectory folder;
    MakeBook(c.book, folder.path);
    EngineProcess engine = StartUciEngine({}, folder.path.string());
    std::vector<std::string> answers;
    for (const std::string& step : c.steps) {
      if (step[0] != '<') {
        SendToEngine(engine, step);
        continue;
      }
      const std::vector<std::string> lines = ReadUntilPrefix(engine, step.substr(1), 20000);
      answers.insert(answers.end(), lines.begin(), lines.end());
      ASSERT_TRUE(!lines.empty() && lines.back().starts_with(step.substr(1))) << "waiting for " << step.substr(1);
    }
    if (c.never[0]) {
      EXPECT_FALSE(Contains(answers, c.never)) << c.never;
    }
    EXPECT_EQ(Exchange(engine, {}), std::vector<std::string>{});
    Quit(engine);
    EXPECT_EQ(NamesLeft(engine.pid), std::vector<std::string>{});
  }
}

// The LF of a CR LF may come in a later read than its CR. Waiting for it must not block the
// reader, and the poll of a search must not take it for a new line (it would then block there).
TEST(LineEnds, TheLineFeedOfACrLfInALaterReadIsNoLine) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  ReadInputFrom(channel[0]);
  auto send = [&](const char* text) {
    ASSERT_EQ(write(channel[1], text, std::strlen(text)), ssize_t(std::strlen(text)));
  };
  char line[64];
  send("go infinite\r");
  EXPECT_EQ(ReadInputLine(line, sizeof line), LINE_READ);
  EXPECT_STREQ(line, "go infinite");
  EXPECT_EQ(PendingInputBytes(), 0);
  send("\n");
  EXPECT_EQ(PendingInputBytes(), 0);
  // Half a line is no line yet: the search must not wait in the reader for the rest.
  send("isre");
  EXPECT_EQ(PendingInputBytes(), 0);
  send("ady\r");
  EXPECT_GT(PendingInputBytes(), 0);
  EXPECT_EQ(ReadInputLine(line, sizeof line), LINE_READ);
  EXPECT_STREQ(line, "isready");
  send("\nstop\r\n");
  EXPECT_GT(PendingInputBytes(), 0);
  EXPECT_EQ(ReadInputLine(line, sizeof line), LINE_READ);
  EXPECT_STREQ(line, "stop");
  // A line of exactly the room it has, with its CR LF, is no line too long.
  send((std::string(sizeof line - 1, 'x') + "\r\n").c_str());
  EXPECT_EQ(ReadInputLine(line, sizeof line), LINE_READ);
  EXPECT_EQ(std::strlen(line), sizeof line - 1);
  close(channel[1]);
  EXPECT_EQ(ReadInputLine(line, sizeof line), INPUT_ENDED);
  close(channel[0]);
  ReadInputFrom(0);
}

}  // namespace
