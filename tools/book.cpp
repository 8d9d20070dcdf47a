// qel-book build GAMES.pgn [MORE.pgn ...] -o qel.book [--plies N] [--min-games N]
//
// Builds an opening book from PGN games (see bookbuild/builder.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "book/book.h"
#include "bookbuild/builder.h"
#include "search/startup.h"

namespace {

// The command line is parsed in full before any work starts. main then sets up the engine's
// tables, passes the limits to StartBook, which empties the builder, and feeds it one input after
// another. The counts of all inputs gather in the builder until WriteBook puts them out, and
// bookTotals carries the sums back for the closing report. The exit status is 2 for bad usage and
// 1 for a file that cannot be read or written.
struct Settings {
  std::vector<std::string> inputs;
  std::string output;
  BookSettings book;
};

Settings settings;

// The whole text must be a number: "12x" leaves end at the 'x' and fails, and text without digits
// leaves end at its start. value changes only on success.
bool ReadNumber(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < low || number > high) return false;
  value = int(number);
  return true;
}

bool ReadSettings(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "build") != 0) return false;
  for (int i = 2; i < argc; i++) {
    const std::string argument = argv[i];
    // An option that comes last without its value fails this test, falls through to the "-" branch
    // and is refused.
    const bool hasValue = i + 1 < argc;
    if (argument == "-o" && hasValue) {
      settings.output = argv[++i];
    } else if (argument == "--plies" && hasValue) {
      if (!ReadNumber(argv[++i], 1, MAX_PLIES, settings.book.plies)) return false;
    } else if (argument == "--min-games" && hasValue) {
      if (!ReadNumber(argv[++i], 1, int(BOOK_GAMES_MAX), settings.book.minGames)) return false;
    } else if (argument.starts_with("-")) {
      return false;
    } else {
      settings.inputs.push_back(argument);
    }
  }
  return !settings.inputs.empty() && !settings.output.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (!ReadSettings(argc, argv)) {
    std::fprintf(stderr,
                 "usage: qel-book build GAMES.pgn [MORE.pgn ...] -o qel.book [--plies N (1-%d, default %d)] "
                 "[--min-games N (default 1)]\n",
                 MAX_PLIES, DEFAULT_PLIES);
    return 2;
  }
  InitTables();
  ClearHistory();  // the lookup walks the book order with the history cleared
  StartBook(settings.book);
  for (const std::string& input : settings.inputs) {
    std::ifstream stream(input, std::ios::binary);
    if (!stream) {
      std::fprintf(stderr, "qel-book: cannot read %s\n", input.c_str());
      return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    ReadGames(input, text);
  }
  // The output is opened only here, so an unreadable input leaves an existing book untouched.
  if (!WriteBook(settings.output)) {
    std::fprintf(stderr, "qel-book: cannot write %s\n", settings.output.c_str());
    return 1;
  }
  // positions, entries and collisions are counted inside WriteBook, so this report has to follow
  // it.
  std::fprintf(stderr, "qel-book: %ld games read, %ld skipped in part or whole, %ld positions, %ld entries in %s\n",
               bookTotals.gamesRead, bookTotals.gamesSkipped, bookTotals.positions, bookTotals.entries,
               settings.output.c_str());
  if (bookTotals.collisions > 0)
    std::fprintf(stderr, "qel-book: %ld lock words left out, each shared by two placements\n", bookTotals.collisions);
  return 0;
}
