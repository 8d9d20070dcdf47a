// The opening book: lookups against hand-made files, the builder against its PGN fixture, and the
// engine answering from a book that the builder made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/random.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "book/book.h"
#include "engine_process.h"
#include "eval/evalcache.h"
#include "frontend/position_command.h"
#include "search/classic/ordering.h"
#include "search/clockplan.h"
#include "search/sharedtables.h"
#include "search/transtable.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Same placement as the start position with Black to move, so that the second letter of an entry
// can be tested with the same example fields as the first.
const char BLACK_START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";
const char STUDY_FEN[] = "8/6P1/8/4k3/8/ppp5/PP1p4/KN6 w - - 0 1";
// QEL_FIXTURE_DIR has to be a string literal supplied by the build. RunBuilder puts single quotes
// around each argument, so the path may contain spaces but no single quote.
const std::string FIXTURE = std::string(QEL_FIXTURE_DIR) + "/book_games.pgn";

// Fields of an entry after its two letters.
const char EXAMPLE_FIELDS[] =
    "0010"
    "32"
    "00064"
    "00028"
    "0001E"
    "0001E";
// Hexadecimal: play count 65535, preference 100, one game and one win. Beside entries built from
// NEVER_WON_FIELDS, which weigh 0.001 each, this one takes practically the whole draw.
const char WINNING_FIELDS[] =
    "FFFF"
    "64"
    "00001"
    "00001"
    "00000"
    "00000";
// Play count 16 and preference 50 as in the example, but with no wins in 100 games. Zero wins
// alone bring the weight down to 0.001, whatever the other fields say.
const char NEVER_WON_FIELDS[] =
    "0010"
    "32"
    "00064"
    "00000"
    "0001E"
    "0004B";

// Eight upper-case digits padded with zeros, the width of a key in the book; the ninth byte holds
// the terminator.
std::string Hex(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// White's letter comes first, Black's second, and '-' stands for a side without a move here. Two
// letters and 26 digits make the 28 characters of an entry, so other fields passed in must also be
// 26 characters long unless a test wants a malformed token.
std::string Entry(char white, char black, const char* fields = EXAMPLE_FIELDS) {
  return std::string{white, black} + fields;
}

std::string Repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; i++) result += text;
  return result;
}

// Opening truncates the file, so each call replaces the previous book. The temporary stream closes
// at the end of the statement, which puts the whole text in the file before a lookup or an engine
// opens it.
void WriteText(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// The start position's key, the same in every process of this build.
uint32_t StartLock() {
  LoadFen(START_FEN);
  return pos.hashKey.lock;
}

// ---- Running the builder ------------------------------------------------------------------------

struct ToolRun {
  int exitCode;
  std::vector<std::string> lines;  // standard output and standard error
};

// Runs the builder through a shell, which is needed for merging standard error into standard
// output. With "exec" the builder takes the shell's place, so the exit code is its own. Relative
// paths among the arguments are resolved in `directory`.
ToolRun RunBuilder(const std::vector<std::string>& arguments, const fs::path& directory) {
  std::string command = std::string("exec '") + QEL_BOOK_BINARY + "' build";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  command += " 2>&1";
  EngineProcess tool = StartEngine({"-c", command}, directory.string(), "/bin/sh");
  ToolRun run;
  // The output is read to its end before the wait for the exit code, so a builder with much to say
  // is not held up by a full pipe. Reading also ends when no line comes for 30 seconds.
  for (std::string line; ReadEngineLine(tool, line, 30000);) run.lines.push_back(line);
  run.exitCode = WaitForExit(tool, 30000);
  return run;
}

// Looks for a part of a line, so a caller can leave out the counts it does not want to fix, as in
// "20 games read, 2 skipped".
bool HasLine(const ToolRun& run, const std::string& part) {
  for (const std::string& line : run.lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// Positions and entries from the builder's summary line, -1 without one.
std::pair<long, long> Summary(const ToolRun& run) {
  for (const std::string& line : run.lines) {
    long games, skipped, positions, entries;
    // Only the final summary converts all four numbers. A progress line such as "10000 games read"
    // stops after the first, gives 1 and is passed over.
    if (std::sscanf(line.c_str(), "qel-book: %ld games read, %ld skipped in part or whole, %ld positions, %ld entries",
                    &games, &skipped, &positions, &entries) == 4)
      return {positions, entries};
  }
  return {-1, -1};
}

// Tokens of a book file by key: the entries, 28 characters each.
std::map<uint32_t, std::vector<std::string>> ReadBook(const fs::path& file) {
  std::map<uint32_t, std::vector<std::string>> tokens;
  std::ifstream stream(file);
  for (std::string token; stream >> token;) {
    // Behind the key there must be a whole number of entries; a remainder means that the builder
    // wrote a broken token.
    EXPECT_EQ((token.size() - BOOK_KEY_LENGTH) % BOOK_ENTRY_LENGTH, 0u) << token;
    // The key is parsed as hexadecimal. Since the list is looked up by key, a second token with
    // the same key would add to the first one's entries instead of replacing them.
    std::vector<std::string>& entries = tokens[uint32_t(std::stoul(token.substr(0, BOOK_KEY_LENGTH), nullptr, 16))];
    for (size_t at = BOOK_KEY_LENGTH; at + BOOK_ENTRY_LENGTH <= token.size(); at += BOOK_ENTRY_LENGTH)
      entries.push_back(token.substr(at, BOOK_ENTRY_LENGTH));
  }
  return tokens;
}

// The fixture's games as the builder must keep them: at most 20 plies, game 7 up to its move that
// does not resolve, game 10 without a reply to its last move.
struct FixtureGame {
  const char* fen;
  const char* moves;
};
// Games count from 0 here and from 1 in the builder's messages. Several rows meet on purpose: the
// bishop tour of game 3 comes back to the placement after 1. e4 e5 with the other side to move,
// and the king moves of game 9 come back to the placement after 3... Bc5 without castling rights.
const FixtureGame FIXTURE_GAMES[] = {
    {START_FEN, "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3 e8g8 h2h3 c6b8 d2d4 b8d7"},
    {START_FEN, "e2e4 c7c5 e4e5 d7d5 e5d6 d8d6 g1f3 b8c6 d2d4 c5d4 f3d4 c6d4 d1d4 d6d4 b1c3 e7e5 c3b5 e8d8"},
    {START_FEN, "e2e4 e7e5 f1e2 g8f6 e2d3 f6g8 d3f1 b8c6 g1f3 g8f6 f1c4 f8c5 d2d3 d7d6 e1g1 e8g8"},
    {START_FEN, "d2d4 d7d5 c2c4 c7c6 c4d5 c6d5 d1a4 c8d7 a4b3 b8c6 g1f3 g8f6 b1c3 e7e6 c1g5 f8e7 e2e3 e8g8 f1d3 a7a6"},
    {STUDY_FEN, "g7g8q d2d1q g8g3 e5d5 g3c3 d1b1 a1b1"},
    {STUDY_FEN, "b1d2 e5d4 b2c3 d4d3"},
    {START_FEN, "e2e4 e7e5 g1f3 g8f6"},
    {START_FEN, "e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1g1 e8g8"},
    {START_FEN, "e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1f1 e8f8 f1e1 f8e8 f3e5 d7d6"},
    {START_FEN, "e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 f3e5"},
};

// Sets up the position of a fixture game after `plies` moves, as a "position" command would.
void PlayFixture(int game, int plies) {
  // Starts from the FEN on each call, so the result does not depend on what an earlier test or
  // call left in `pos`.
  LoadFen(FIXTURE_GAMES[game].fen);
  std::istringstream words(FIXTURE_GAMES[game].moves);
  std::string word;
  for (int ply = 0; ply < plies && words >> word; ply++) {
    // The text is resolved against the current position and side to move, which is why each move
    // has to be made before the next word is looked up.
    const Move move = FindMove(word.c_str());
    ASSERT_NE(move, NO_MOVE) << word;
    // MakeMove gives back the en passant square for the reply. It must be stored and the side
    // switched before the next FindMove, or the next word would be resolved for the wrong side.
    pos.rootEpSquare = MakeMove(move, pos.rootSide);
    pos.rootSide ^= 1;
  }
}

struct Visited {
  std::vector<std::pair<int, int>> occurrences;  // game and ply
  std::set<std::string> moves;                   // played from here in the fixture
};

// Every position of the fixture by lock word and side to move.
std::map<std::pair<uint32_t, int>, Visited> ReplayFixture() {
  // Keyed by lock and side because the lock alone does not tell the sides apart: one placement
  // reached with either side to move gives two records with the same lock.
  std::map<std::pair<uint32_t, int>, Visited> visited;
  for (int game = 0; game < int(std::size(FIXTURE_GAMES)); game++) {
    std::istringstream words(FIXTURE_GAMES[game].moves);
    std::string word;
    for (int ply = 0; words >> word; ply++) {
      // Replays the game from its start for every ply. The position recorded is the one before
      // `word` is played, so the position after a game's last move gets no record of its own.
      PlayFixture(game, ply);
      Visited& visit = visited[{pos.hashKey.lock, pos.rootSide}];
      visit.occurrences.push_back({game, ply});
      visit.moves.insert(word);
    }
  }
  return visited;
}

// ---- The lookup, in this process ----------------------------------------------------------------

class BookTest : public testing::Test {
 protected:
  // Puts everything a lookup depends on into a state that allows the book: OwnBook on, a clock
  // mode, no depth limit, the book active and no misses. Tests then change just the part they are
  // about.
  void SetUp() override {
    LoadFen(START_FEN);
    savedDirectory = fs::current_path();
    // The book file has a relative name, so the lookup finds it in the current directory. The move
    // into the temporary directory keeps a real book out of the tests and the tests' books out of
    // the source tree.
    fs::current_path(directory.path);
    savedOptions = options;
    savedTimeMode = clockPlan.timeMode;
    savedMaxDepth = clockPlan.maxDepth;
    options.ownBook = true;
    clockPlan.timeMode = CLOCK_MODE;
    clockPlan.maxDepth = MAX_DEPTH_LIMIT;
    bookState.bookActive = true;
    bookState.bookMisses = 0;
  }
  // Leaves the temporary directory while it still exists, since the member `directory` is
  // destroyed after this. The book state needs no saving because SetUp sets it for each test.
  void TearDown() override {
    fs::current_path(savedDirectory);
    options = savedOptions;
    clockPlan.timeMode = savedTimeMode;
    clockPlan.maxDepth = savedMaxDepth;
  }
  // As before every search: the legal-move count has just used the picker slot, and the search
  // before it left killers for that ply.
  Move Lookup(const std::string& book) {
    WriteText(BOOK_FILE_NAME, book);
    // The killers go in first and the count of legal moves follows, the same order as in a real
    // search. A lookup that took its letters from an untouched picker slot would pass here only by
    // luck.
    SetKillersOfQuietMoves();
    CountLegalMoves(pos.rootSide, pos.rootEpSquare);
    // InfiniteOrMoveTime is evaluated at the time of the call, so a test can switch the book on or
    // off through clockPlan before it calls Lookup.
    return BookMove(InfiniteOrMoveTime());
  }
  static void SetKillersOfQuietMoves() {
    MoveEntry list[MAX_LIST_ENTRIES];
    GenerateMoves(list, pos.rootSide, 1, pos.rootEpSquare);
    KillerSlot& slot = ordering.killers[OUTSIDE_SEARCH_PLY];
    // With both killers empty at first, a position with a single quiet move ends with just one
    // killer and a position without quiet moves with none.
    slot = KillerSlot{3, 2, NO_MOVE, NO_MOVE};
    // Each quiet move pushes the one before it from killer2 to killer1, so the slot ends with the
    // last two quiet moves of the list. These are moves that a picker trying killers early would
    // bring forward, which shifts the letters.
    for (const MoveEntry* entry = list; entry->score != SENTINEL_SCORE; entry++)
      if (entry->move < FIRST_LOUD_MOVE) {
        slot.killer1 = slot.killer2;
        slot.killer2 = entry->move;
      }
  }
  // Names the move for the side to move in `pos`, so it has to be called before the position
  // changes.
  std::string Text(Move move) const { return move == NO_MOVE ? "none" : MoveToText(move, pos.rootSide); }

  TempDirectory directory;
  fs::path savedDirectory;
  EngineOptions savedOptions;
  int savedTimeMode;
  int savedMaxDepth;
};

TEST(BookWeight, BlendsTheResultScoreWithThePreference) {
  struct Case {
    const char* name;
    std::string entry;
    double weight;
  };
  // The rows fit a weight of (1 + the whole part of the square root of the play count) times
  // e^(r2/10): play count 16 gives the factor 5, 10 gives 4, 1 gives 2 and 0 gives 1. Without a
  // win, or with fewer wins than losses, the weight is 0.001 instead.
  const std::vector<Case> cases = {
      {"the example: r 55, r1 54, r2 53", Entry('N', 'N'), 5 * std::exp(5.3)},
      {"no games count as 50",
       Entry('A', 'A',
             "0000"
             "32"
             "00000"
             "00001"
             "00000"
             "00000"),
       std::exp(5.0)},
      {"draws round up, r2 truncates",
       Entry('A', 'A',
             "000A"
             "00"
             "00005"
             "00001"
             "00003"
             "00001"),
       4 * std::exp(3.7)},
      {"as many wins as losses",
       Entry('A', 'A',
             "0001"
             "32"
             "00002"
             "00001"
             "00000"
             "00001"),
       2 * std::exp(5.0)},
      {"no wins",
       Entry('A', 'A',
             "0010"
             "32"
             "00064"
             "00000"
             "00064"
             "00000"),
       0.001},
      {"fewer wins than losses",
       Entry('A', 'A',
             "0010"
             "32"
             "00003"
             "00001"
             "00000"
             "00002"),
       0.001},
  };
  for (const Case& c : cases) {
    BookEntry entry;
    ASSERT_TRUE(ReadBookEntry(c.entry.c_str(), entry)) << c.name;
    // The tolerance is relative, since the expected weights run from 0.001 to about 1000 and one
    // absolute bound would be too loose for the small ones.
    EXPECT_NEAR(EntryWeight(entry), c.weight, c.weight * 1e-12) << c.name;
  }
  BookEntry example;
  ASSERT_TRUE(ReadBookEntry(Entry('N', 'N').c_str(), example));
  // The fields are hexadecimal: 0010 is 16, 32 is 50, 00064 is 100, 00028 is 40 and 0001E is 30.
  EXPECT_EQ(example.playCount, 16);
  EXPECT_EQ(example.preferenceScore, 50);
  EXPECT_EQ(example.games, 100);
  EXPECT_EQ(example.wins, 40);
  EXPECT_EQ(example.draws, 30);
  EXPECT_EQ(example.losses, 30);
  // A draw is worth half a win: 40 wins and 30 draws in 100 games make 40 + 15 = 55 percent.
  EXPECT_EQ(ResultScore(100, 40, 30), 55);
  // 5 * e^5.3 is about 1001.7.
  EXPECT_NEAR(EntryWeight(example), 1002, 1);
}

// A letter is an index into the book order, with A as 0. N is 13, and the move at index 13 of the
// start position is e2e4; T is 19, the last of the 20 moves. The letter for the side not to move
// has no influence, hence the '-'.
TEST_F(BookTest, LettersCountInTheBookOrder) {
  struct Case {
    const char* fen;
    char white;
    char black;
    const char* move;
  };
  // The first two rows are the example entry, whose letters are N for both sides.
  const std::vector<Case> cases = {
      {START_FEN, 'N', 'N', "e2e4"},       {BLACK_START_FEN, 'N', 'N', "e7e5"}, {START_FEN, 'A', '-', "h2h3"},
      {START_FEN, 'B', '-', "b1c3"},       {START_FEN, 'L', '-', "d2d4"},       {START_FEN, 'T', '-', "h2h4"},
      {BLACK_START_FEN, '-', 'L', "d7d5"}, {BLACK_START_FEN, '-', 'D', "g8f6"},
  };
  for (const Case& c : cases) {
    LoadFen(c.fen);
    // Starts above zero so that the check below proves that a hit clears the count.
    bookState.bookMisses = 3;
    EXPECT_EQ(Text(Lookup(Hex(pos.hashKey.lock) + Entry(c.white, c.black))), c.move)
        << c.fen << " " << c.white << c.black;
    EXPECT_EQ(bookState.bookMisses, 0);
  }
}

// A walk that stopped early leaves its phase in the slot, and a search leaves a hash move and
// killers there; none of it may change what a letter names.
TEST_F(BookTest, BookOrderIsThePlainScoreOrderWhateverTheSlotHolds) {
  // Twenty moves, index 0 to 19, written out so that a change in move generation or scoring shows
  // up here. Such a change would give the letters of existing books another meaning.
  const std::string expected =
      "h2h3 b1c3 b1a3 g1h3 g1f3 a2a4 a2a3 b2b4 b2b3 c2c4 c2c3 d2d4 d2d3 e2e4 e2e3 f2f4 f2f3 g2g4 g2g3 h2h4";
  const Move e4 = FindMove("e2e4");
  const Move nf3 = FindMove("g1f3");
  const Move d4 = FindMove("d2d4");
  for (int phase : {HASH_PHASE, LOUD_PHASE, KILLER1_PHASE, QUIET_PHASE}) {
    ordering.pickPhase[OUTSIDE_SEARCH_PLY] = phase;
    ordering.hashMove[OUTSIDE_SEARCH_PLY] = e4;
    // The hash move and both killers are real quiet moves from the middle of the list. An order
    // that honoured the slot would bring them to the front and fail the comparison.
    ordering.killers[OUTSIDE_SEARCH_PLY] = KillerSlot{1, 1, nf3, d4};
    Move order[MAX_LIST_ENTRIES];
    const int count = BookOrder(order);
    std::string texts;
    for (int i = 0; i < count; i++) texts += std::string(i ? " " : "") + MoveToText(order[i], WHITE);
    EXPECT_EQ(texts, expected) << phase;
  }
}

TEST_F(BookTest, TokensThatDoNotFitTheFormatAreMisses) {
  const uint32_t lock = pos.hashKey.lock;
  // Makes sure that lock - 1 and lock + 1 do not wrap around, so that they really lie below and
  // above the key.
  ASSERT_TRUE(lock > 0 && lock < 0xFFFFFFFF);
  const std::string key = Hex(lock);
  const std::string below = Hex(lock - 1);
  const std::string entry = Entry('N', 'N');
  struct Case {
    const char* name;
    std::string book;
  };
  // Each row must give no move at all, even where a good entry stands beside the bad one. With 20
  // legal moves U is index 20, one past the end. In the row with 495 zeros the wanted key stands
  // at character 503 of a longer token, so the tail of a token must not be taken for a new one.
  const std::vector<Case> cases = {
      {"no token of the key", below + entry},
      {"reading stops at a key above", Hex(lock + 1) + entry + "\n" + key + entry},
      {"a key without entries", key},
      {"a bad digit", key + Entry('N', 'N',
                                  "0010"
                                  "3G"
                                  "00064"
                                  "00028"
                                  "0001E"
                                  "0001E")},
      {"a lower-case digit", key + Entry('N', 'N',
                                         "0010"
                                         "32"
                                         "00064"
                                         "00028"
                                         "0001e"
                                         "0001E")},
      {"a truncated last entry", key + entry + entry.substr(0, 20)},
      {"eighteen entries", key + Repeat(entry, 18)},
      {"longer than the buffer", key + entry + std::string(600, '0')},
      {"the rest of an over-long token", below + std::string(495, '0') + key + entry},
      {"a letter past the moves", key + Entry('U', 'U')},
      {"a letter before A", key + Entry('-', '-')},
      {"one letter past the moves spoils the others", key + entry + Entry('U', 'U')},
      {"a short key and nothing else", "ABC"},
  };
  for (const Case& c : cases) {
    bookState.bookActive = true;
    // A misfit counts like a key that is not found: the count goes from 2 to 3 and the book stays
    // active, because only the sixth miss in a row switches it off.
    bookState.bookMisses = 2;
    EXPECT_EQ(Text(Lookup(c.book)), "none") << c.name;
    EXPECT_EQ(bookState.bookMisses, 3) << c.name;
    EXPECT_TRUE(bookState.bookActive) << c.name;
  }
}

// A stale or damaged book may name a move that the position does not allow (here the king is in
// check): the lookup gives no move, says why, and the engine searches.
TEST_F(BookTest, IllegalMovesAreNeverPlayed) {
  // After 1. e4 d5 2. Bb5+ Black is in check, so many moves in the book order leave the king
  // attacked. They still take up letters, which makes it possible for an entry to name one.
  HandlePosition("position startpos moves e2e4 d7d5 f1b5");
  Move order[MAX_LIST_ENTRIES];
  // Finds the first illegal and the first legal index by search instead of fixed letters, so the
  // test holds whatever the order is.
  const int count = BookOrder(order);
  int illegal = 0;
  while (illegal < count && IsLegalMove(order[illegal], BLACK)) illegal++;
  int legal = 0;
  while (legal < count && !IsLegalMove(order[legal], BLACK)) legal++;
  ASSERT_LT(illegal, count);
  ASSERT_LT(legal, count);
  const std::string key = Hex(pos.hashKey.lock);
  const std::string illegalEntry = Entry('-', char('A' + illegal));
  const std::string legalEntry = Entry('-', char('A' + legal));
  struct Case {
    const char* name;
    std::string book;
    bool hit;
  };
  // The middle row has a playable entry and still expects no move, so one illegal entry spoils the
  // whole token, whichever entry a draw would have picked.
  const std::vector<Case> cases = {
      {"an illegal move", key + illegalEntry, false},
      {"an illegal move beside a legal one", key + legalEntry + illegalEntry, false},
      {"the legal move alone", key + legalEntry, true},
  };
  for (const Case& c : cases) {
    bookState.bookMisses = 2;
    // The lookup prints its reason to standard output, so the capture has to surround the call. A
    // legal answer must not print that message.
    testing::internal::CaptureStdout();
    const Move move = Lookup(c.book);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Text(move), c.hit ? MoveToText(order[legal], BLACK) : "none") << c.name;
    EXPECT_EQ(bookState.bookMisses, c.hit ? 0 : 3) << c.name;
    EXPECT_EQ(said.find("which is not legal here") != std::string::npos, !c.hit) << c.name << ": " << said;
  }
}

TEST_F(BookTest, ReadsPastTokensOfOtherKeys) {
  const uint32_t lock = pos.hashKey.lock;
  const std::string token = Hex(lock) + Entry('N', 'N');
  struct Case {
    const char* name;
    std::string book;
  };
  // Spaces, tabs and empty lines all separate tokens. The short token "12" and the unreadable key
  // are skipped without ending the search, and an over-long token is skipped as a whole.
  const std::vector<Case> cases = {
      {"keys below", Hex(0) + Entry('A', 'A') + "\n" + Hex(lock - 1) + Entry('A', 'A') + "\t" + token},
      {"an unreadable key", "zzzzzzzz" + Entry('A', 'A') + " 12 " + token},
      {"an over-long token", Hex(lock - 1) + std::string(600, 'A') + "\n\n" + token + "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Lookup(c.book)), "e2e4") << c.name;

  // Keys compare as unsigned numbers: one with the top bit set comes after 7FFFFFFF.
  pos.hashKey.lock = 0x80000001;
  EXPECT_EQ(Text(Lookup("7FFFFFFF" + Entry('A', 'A') + "\n80000001" + Entry('N', 'N'))), "e2e4");
}

// Only misses in a row count. Five leave the book on, the hit clears them, and then it takes six
// more: the flag is still set before the sixth and gone after it.
TEST_F(BookTest, SixMissesInARowSwitchItOff) {
  const std::string hit = Hex(pos.hashKey.lock) + Entry('N', 'N');
  const std::string miss = Hex(pos.hashKey.lock - 1) + Entry('N', 'N');
  for (int i = 1; i <= 5; i++) EXPECT_EQ(Lookup(miss), NO_MOVE);
  EXPECT_TRUE(bookState.bookActive);
  EXPECT_EQ(bookState.bookMisses, 5);
  EXPECT_EQ(Text(Lookup(hit)), "e2e4");
  EXPECT_EQ(bookState.bookMisses, 0);
  for (int i = 1; i <= 6; i++) {
    EXPECT_TRUE(bookState.bookActive) << i;
    EXPECT_EQ(Lookup(miss), NO_MOVE);
  }
  EXPECT_FALSE(bookState.bookActive);
}

TEST_F(BookTest, SwitchesOffWhenNotAllowedOrUnreadable) {
  struct Case {
    const char* name;
    bool ownBook;
    int mode;
    int depth;
    bool writeBook;
    const char* move;
  };
  // A fixed mode with no depth limit means infinite or a move time and shuts the book out, whereas
  // the same mode with depth 5 may use it.
  const std::vector<Case> cases = {
      {"OwnBook off", false, CLOCK_MODE, MAX_DEPTH_LIMIT, true, "none"},
      {"infinite or a move time", true, FIXED_MODE, MAX_DEPTH_LIMIT, true, "none"},
      {"no book file", true, CLOCK_MODE, MAX_DEPTH_LIMIT, false, "none"},
      {"a depth limit", true, FIXED_MODE, 5, true, "e2e4"},
      {"moves to go", true, MOVES_TO_GO_MODE, MAX_DEPTH_LIMIT, true, "e2e4"},
  };
  for (const Case& c : cases) {
    options.ownBook = c.ownBook;
    clockPlan.timeMode = c.mode;
    clockPlan.maxDepth = c.depth;
    bookState.bookActive = true;
    bookState.bookMisses = 3;
    // Removes the file of the row before, which the row without a book would otherwise find.
    fs::remove(BOOK_FILE_NAME);
    // The row without a book calls BookMove directly because Lookup would write the file first.
    const Move move = c.writeBook ? Lookup(Hex(pos.hashKey.lock) + Entry('N', 'N')) : BookMove(InfiniteOrMoveTime());
    EXPECT_EQ(Text(move), c.move) << c.name;
    const bool allowed = move != NO_MOVE;
    EXPECT_EQ(bookState.bookActive, allowed) << c.name;
    // Switching off leaves the count at 1, not at the 4 that an ordinary miss would make of the 3
    // set above.
    EXPECT_EQ(bookState.bookMisses, allowed ? 0 : 1) << c.name;
  }
}

TEST_F(BookTest, MovesThatNeverWonGiveNoMoveUnlessTheyAreTen) {
  const std::string key = Hex(pos.hashKey.lock);
  std::string nine;
  for (char letter = 'A'; letter < 'A' + 9; letter++) nine += Entry(letter, letter, NEVER_WON_FIELDS);
  bookState.bookMisses = 3;
  // Five entries and then nine give no move. Both lookups end with a count of 1, so the second
  // does not add to the first, and the 3 set before is gone as well.
  EXPECT_EQ(Lookup(key + nine.substr(0, 5 * BOOK_ENTRY_LENGTH)), NO_MOVE);
  EXPECT_EQ(bookState.bookMisses, 1);
  EXPECT_EQ(Lookup(key + nine), NO_MOVE);
  EXPECT_EQ(bookState.bookMisses, 1);
  EXPECT_NE(Lookup(key + nine + Entry('J', 'J', NEVER_WON_FIELDS)), NO_MOVE);
  EXPECT_EQ(bookState.bookMisses, 0);
  EXPECT_TRUE(bookState.bookActive);
}

TEST_F(BookTest, DrawFollowsTheWeights) {
  // e2e4 weighs e^8, d2d4 twice that (its play count 3 gives the factor 2), h2h3 0.001.
  const std::string book = Hex(pos.hashKey.lock) +
                           Entry('N', 'N',
                                 "0000"
                                 "32"
                                 "00001"
                                 "00001"
                                 "00000"
                                 "00000") +
                           Entry('A', 'A', NEVER_WON_FIELDS) +
                           Entry('L', 'L',
                                 "0003"
                                 "32"
                                 "00001"
                                 "00001"
                                 "00000"
                                 "00000");
  WriteText(BOOK_FILE_NAME, book);
  std::map<std::string, int> chosen;
  SeedRandom(2024);
  // Calls BookMove directly: the file is the same for every draw and need not be written 3000
  // times.
  for (int draw = 0; draw < 3000; draw++) chosen[Text(BookMove(InfiniteOrMoveTime()))]++;
  // The weights 1 to 2 split 3000 draws into 1000 and 2000. The standard deviation is about 26, so
  // 150 is a wide margin, and the fixed seed makes the outcome repeatable.
  EXPECT_NEAR(chosen["e2e4"], 1000, 150);
  EXPECT_NEAR(chosen["d2d4"], 2000, 150);
  EXPECT_LE(chosen["h2h3"], 2);

  // A single entry is taken without drawing a number.
  SeedRandom(7);
  // The first number after seed 7. If the lookup drew one itself, the call after it would return
  // the second number of the sequence and differ.
  const int first = NextRandom();
  SeedRandom(7);
  EXPECT_EQ(Text(Lookup(Hex(pos.hashKey.lock) + Entry('L', 'L'))), "d2d4");
  EXPECT_EQ(NextRandom(), first);
}

TEST_F(BookTest, NewGamesAndTableSetUpsResetIt) {
  // A new game takes OwnBook; a game that goes on keeps the state.
  bookState.bookActive = false;
  bookState.bookMisses = 4;
  // The state is set to off with 4 misses first, so both values must be changed by the command for
  // the checks to pass.
  HandlePosition("position startpos");
  EXPECT_TRUE(bookState.bookActive);
  EXPECT_EQ(bookState.bookMisses, 0);
  bookState.bookActive = false;
  bookState.bookMisses = 3;
  HandlePosition("position startpos moves e2e4 e7e5");
  EXPECT_FALSE(bookState.bookActive);
  EXPECT_EQ(bookState.bookMisses, 3);
  options.ownBook = false;
  bookState.bookActive = true;
  HandlePosition("position startpos");
  EXPECT_FALSE(bookState.bookActive);
  EXPECT_EQ(bookState.bookMisses, 0);

  // The master's tables start with the book off; a worker joins with OwnBook.
  const ProcessContext savedContext = context;
  context.isMaster = true;
  options.ownBook = true;
  bookState.bookActive = true;
  bookState.bookMisses = 3;
  ASSERT_TRUE(CreateTables(0));
  EXPECT_FALSE(bookState.bookActive);
  EXPECT_EQ(bookState.bookMisses, 0);
  ReleaseSharedTables();
  // Copied while the master's context is in place; the worker below looks for shared objects under
  // this instance name.
  const std::string instance = context.instanceName;

  const TableSizes sizes = TableSizesFor(0);
  // The names and the sizes below go together by index: two transposition tables, two evaluation
  // caches and the share entry.
  const char* const suffixes[] = {"_bttable", "_wttable", "_bptable", "_wptable", "_share_entry"};
  const size_t bytes[] = {TransMappingBytes(sizes.buckets), TransMappingBytes(sizes.buckets),
                          CacheMappingBytes(sizes.entries), CacheMappingBytes(sizes.entries), SHARE_ENTRY_BYTES};
  for (int i = 0; i < 5; i++) {
    // Stands in for the master by creating the five objects that the worker will attach to. O_EXCL
    // makes this fail if the release above left one of them behind.
    const int fd = shm_open(("/qel_" + instance + suffixes[i]).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // A new shared memory object has size 0, so it needs its full size before the worker can use
    // the mapping.
    EXPECT_EQ(ftruncate(fd, off_t(bytes[i])), 0);
    close(fd);
  }
  context.isMaster = false;
  bookState.bookMisses = 3;
  EXPECT_TRUE(CreateTables(0));
  EXPECT_TRUE(AttachTables());
  EXPECT_TRUE(bookState.bookActive);
  EXPECT_EQ(bookState.bookMisses, 0);
  ReleaseSharedTables();
  // Shared memory names outlive the process until they are unlinked, so objects created by hand
  // are removed by hand.
  for (const char* suffix : suffixes) shm_unlink(("/qel_" + instance + suffix).c_str());
  context = savedContext;
}

// ---- The builder and the lookup agree -----------------------------------------------------------

// For every entry of every token, a copy of the token in which only that entry can win must make
// the lookup play the move the entry was written for, from every position with that key and side
// to move; a side that lost the key to the other side to move gets no move.
TEST_F(BookTest, BuilderLettersNameTheMovesOfTheirPositions) {
  const ToolRun run = RunBuilder({FIXTURE, "-o", "built.book"}, directory.path);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_TRUE(HasLine(run, "book_games.pgn game 7: ply 5 \"Bb6\" does not resolve"));
  EXPECT_TRUE(HasLine(run, "qel-book: 10 games read, 1 skipped in part or whole"));
  const std::map<uint32_t, std::vector<std::string>> book = ReadBook(directory.path / "built.book");
  // The replay in this process is the independent answer to compare with: which positions occur,
  // and which moves were played from them.
  const std::map<std::pair<uint32_t, int>, Visited> visited = ReplayFixture();

  std::set<uint32_t> visitedLocks;
  for (const auto& [where, visit] : visited) visitedLocks.insert(where.first);
  std::set<uint32_t> bookLocks;
  for (const auto& [lock, entries] : book) bookLocks.insert(lock);
  // Equality in both directions: no visited position is missing from the book, and the book has no
  // key that the replay does not know.
  EXPECT_EQ(bookLocks, visitedLocks);

  int droppedSides = 0;
  int positionsOfLoudMovesOnly = 0;
  for (const auto& [where, visit] : visited) {
    const auto [lock, side] = where;
    const auto token = book.find(lock);
    // A missing key has already failed the comparison above; this only avoids reading entries that
    // are not there.
    if (token == book.end()) continue;
    const std::vector<std::string>& entries = token->second;
    const std::string key = Hex(lock);
    const auto [game, ply] = visit.occurrences.front();
    SCOPED_TRACE("game " + std::to_string(game + 1) + " ply " + std::to_string(ply + 1));

    PlayFixture(game, ply);
    MoveEntry list[MAX_LIST_ENTRIES];
    GenerateMoves(list, pos.rootSide, 1, pos.rootEpSquare);
    // Counts positions in which every generated move is at or above FIRST_LOUD_MOVE, where no
    // quiet move or killer takes part in the order. The check at the end makes sure that the
    // fixture still has such a position.
    bool loudOnly = true;
    for (const MoveEntry* entry = list; entry->score != SENTINEL_SCORE; entry++)
      loudOnly &= entry->move >= FIRST_LOUD_MOVE;
    positionsOfLoudMovesOnly += loudOnly;

    // The index is the side itself, 0 for White's letter and 1 for Black's. A '-' here means that
    // the other side to move owns the key, so that position must have been visited too.
    if (entries.front()[side] == '-') {
      droppedSides++;
      EXPECT_TRUE(visited.count({lock, side ^ 1}));
      // Every entry is made a sure winner, so an answer of "none" can only come from the missing
      // letter, not from weak results.
      std::string strong;
      for (const std::string& entry : entries) strong += entry.substr(0, 2) + WINNING_FIELDS;
      EXPECT_EQ(Text(Lookup(key + strong)), "none");
      continue;
    }
    std::set<std::string> played;
    for (size_t k = 0; k < entries.size(); k++) {
      std::string variant = key;
      // The letters stay as the builder wrote them and only the fields are replaced, so the draw
      // practically has to pick entry k and its letter shows which move it names.
      for (size_t i = 0; i < entries.size(); i++)
        variant += entries[i].substr(0, 2) + (i == k ? WINNING_FIELDS : NEVER_WON_FIELDS);
      std::set<std::string> answers;
      for (const auto& [occurrenceGame, occurrencePly] : visit.occurrences) {
        PlayFixture(occurrenceGame, occurrencePly);
        SeedRandom(1);  // its first number is not 0, which would pick the first entry
        answers.insert(Text(Lookup(variant)));
      }
      // All occurrences share the key but may differ in castling rights and so in their move
      // order. A letter that named different moves in them would give more than one answer.
      EXPECT_EQ(answers.size(), 1u) << "entry " << k;
      played.insert(answers.begin(), answers.end());
    }
    // With and without castling rights the placement after 3... Bc5 has two book orders: only the
    // capture that comes first in both keeps its letter.
    const bool ordersDiffer = game == 7 && ply == 6;
    EXPECT_EQ(played, ordersDiffer ? std::set<std::string>{"f3e5"} : visit.moves);
  }
  EXPECT_GE(droppedSides, 1);
  EXPECT_GE(positionsOfLoudMovesOnly, 1);
}

TEST(BookBuilder, OptionsChooseThePliesAndTheGames) {
  TempDirectory directory;
  struct Case {
    std::vector<std::string> options;
    long positions;
    long entries;
  };
  // With two plies the positions are the start, the ones after e4 and after d4, the study, and the
  // ones after its two first moves: 6 positions with 2 + 2 + 1 + 2 + 1 + 1 = 9 moves. With two
  // games at least, one move remains at each step from e4 to Bc5, which makes six, and Nxe5 from
  // games 9 and 10 is the seventh.
  const std::vector<Case> cases = {
      {{"--plies", "2"}, 6, 9},
      {{"--min-games", "2"}, 7, 7},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {FIXTURE, "-o", "qel.book"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunBuilder(arguments, directory.path);
    EXPECT_EQ(run.exitCode, 0) << c.options[0];
    EXPECT_EQ(Summary(run), std::make_pair(c.positions, c.entries)) << c.options[0];
  }
  // The first game has four plies beyond the default of 20, each to a position of its own.
  const auto [positions, entries] = Summary(RunBuilder({FIXTURE, "-o", "qel.book"}, directory.path));
  EXPECT_EQ(Summary(RunBuilder({FIXTURE, "-o", "qel.book", "--plies", "24"}, directory.path)),
            std::make_pair(positions + 4, entries + 4));

  // The same game in two files counts twice.
  const ToolRun twice = RunBuilder({FIXTURE, FIXTURE, "-o", "qel.book"}, directory.path);
  EXPECT_TRUE(HasLine(twice, "qel-book: 20 games read, 2 skipped"));
  EXPECT_EQ(Summary(twice), std::make_pair(positions, entries));

  struct Refusal {
    std::vector<std::string> arguments;
    int exitCode;
  };
  // Exit code 2 stands for a command line that cannot be used: no output, no input or a bad
  // number. Exit code 1 stands for a file that cannot be read or written.
  const std::vector<Refusal> refusals = {
      {{FIXTURE}, 2},
      {{"-o", "qel.book"}, 2},
      {{FIXTURE, "-o", "qel.book", "--plies", "0"}, 2},
      {{FIXTURE, "-o", "qel.book", "--min-games", "x"}, 2},
      {{"missing.pgn", "-o", "qel.book"}, 1},
      {{FIXTURE, "-o", "no/such/folder/qel.book"}, 1},
  };
  for (const Refusal& refusal : refusals)
    EXPECT_EQ(RunBuilder(refusal.arguments, directory.path).exitCode, refusal.exitCode) << refusal.arguments[0];
}

TEST(BookBuilder, ReportsProgressOnLargeInputs) {
  TempDirectory directory;
  // Twenty thousand games are enough for a progress line at 10000 before the final summary.
  WriteText(directory.path / "many.pgn", Repeat("[Result \"1-0\"]\n1. e4 e5 1-0\n\n", 20000));
  const ToolRun run = RunBuilder({"many.pgn", "-o", "qel.book"}, directory.path);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(HasLine(run, "qel-book: 10000 games read"));
  EXPECT_TRUE(HasLine(run, "qel-book: 20000 games read, 0 skipped in part or whole, 2 positions, 2 entries"));
  const std::map<uint32_t, std::vector<std::string>> book = ReadBook(directory.path / "qel.book");
  // Stops the test if the key is absent, since at() below would throw. It also shows that the
  // builder and this process compute the same key.
  ASSERT_EQ(book.count(StartLock()), 1u);
  // N is e2e4, and '-' says that Black has no move under this key. 4E20 is 20000, as play count,
  // games and wins; 64 is a preference of 100.
  EXPECT_EQ(book.at(StartLock()).front(), std::string("N-4E2064") +
                                              "04E20"
                                              "04E20"
                                              "00000"
                                              "00000");
}

// An en passant field that no double step can have left is dropped, so a game that starts with
// the capture onto it (here it would take the king on e5) is cut there and nothing of it written.
TEST(BookBuilder, WritesNoEnPassantThatTheFenCannotGive) {
  TempDirectory directory;
  WriteText(directory.path / "ep.pgn", "[FEN \"8/8/8/3Pk3/8/8/8/4K3 w - e6 0 1\"]\n1. dxe6 Kxe6 1-0\n");
  const ToolRun run = RunBuilder({"ep.pgn", "-o", "qel.book"}, directory.path);
  // A game that cannot be used is reported but is no failure: the builder still ends with 0 and an
  // empty summary.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(HasLine(run, "game 1: ply 1 \"dxe6\" does not resolve"));
  EXPECT_EQ(Summary(run), std::make_pair(0L, 0L));
}

// ---- The engine with a book the builder made ----------------------------------------------------

// The lines of a "go" up to its best move.
std::vector<std::string> Go(EngineProcess& engine, const std::string& line) {
  SendToEngine(engine, line);
  const std::vector<std::string> lines = ReadUntilPrefix(engine, "bestmove", 20000);
  // Fails without ending the test when no best move came within 20 seconds. The lines are returned
  // anyway, so callers must cope with an empty list.
  EXPECT_FALSE(lines.empty() || !lines.back().starts_with("bestmove")) << line;
  return lines;
}

// Whether the lines show a search: a book move comes without any "info" line.
bool Searched(const std::vector<std::string>& lines) { return AnyStartsWith(lines, "info"); }

// Go stops reading at the best move, so that is the last line. It is returned whole, and the
// comparisons below therefore also demand that a book answer has nothing after the move.
std::string BestMove(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.back(); }

// Builds a fresh book for each test and starts the engine in the same directory, where it finds
// the file by its relative name. If the builder fails, the body of the test does not run.
struct BookEngine : testing::Test {
  void SetUp() override {
    const ToolRun run = RunBuilder({FIXTURE, "-o", BOOK_FILE_NAME}, directory.path);
    ASSERT_EQ(run.exitCode, 0);
  }
  EngineProcess Start() { return StartUciEngine({}, directory.path.string()); }
  TempDirectory directory;
};

TEST_F(BookEngine, PlaysTheMovesOfItsGamesWithoutSearching) {
  struct Case {
    std::string position;
    std::set<std::string> answers;
  };
  // The answers are the first moves of the fixture's games. After 1. e4 e5 the key is shared with
  // a position where Black is to move, and only White's moves may come out.
  const std::vector<Case> cases = {
      {"position startpos", {"bestmove e2e4", "bestmove d2d4"}},
      {"position startpos moves e2e4", {"bestmove e7e5", "bestmove c7c5"}},
      {"position startpos moves e2e4 e7e5", {"bestmove g1f3", "bestmove f1e2"}},
      {std::string("position fen ") + STUDY_FEN, {"bestmove g7g8q", "bestmove b1d2"}},
  };
  EngineProcess engine = Start();
  for (const Case& c : cases) {
    SendToEngine(engine, c.position);
    const std::vector<std::string> lines = Go(engine, "go wtime 60000 btime 60000");
    EXPECT_FALSE(Searched(lines)) << c.position;
    EXPECT_TRUE(c.answers.count(BestMove(lines))) << c.position << ": " << BestMove(lines);
  }
  Quit(engine);
}

// Pondering, the book's answer waits for "ponderhit" like any other best move.
TEST_F(BookEngine, ABookMoveWhilePonderingWaitsForPonderhit) {
  EngineProcess engine = Start();
  SendToEngine(engine, "position startpos");
  SendToEngine(engine, "go ponder wtime 60000 btime 60000");
  std::string line;
  // Silence for 400 milliseconds is what is expected: neither a best move nor an "info" line may
  // appear before "ponderhit".
  EXPECT_FALSE(ReadEngineLine(engine, line, 400)) << line;
  const std::vector<std::string> lines = Go(engine, "ponderhit");
  EXPECT_FALSE(Searched(lines));
  EXPECT_TRUE(BestMove(lines) == "bestmove e2e4" || BestMove(lines) == "bestmove d2d4") << BestMove(lines);
  Quit(engine);
}

TEST_F(BookEngine, SixMissesSwitchItOffForTheGame) {
  // None of the games in the fixture goes this way. Each pair adds one move by either side, so
  // every "position" command continues the game and every "go" makes one more miss.
  const std::string misses[] = {"a2a3 a7a6", "b2b3 b7b6", "c2c3 c7c6", "d2d3 d7d6", "h2h3 h7h6", "g2g3 g7g6"};
  for (int missCount : {5, 6}) {
    EngineProcess engine = Start();
    std::string moves;
    for (int i = 0; i < missCount; i++) {
      moves += " " + misses[i];
      SendToEngine(engine, "position startpos moves" + moves);
      Go(engine, "go depth 1");
    }
    // The start placement two plies later goes on with the same game.
    SendToEngine(
        engine, "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 " + std::to_string(missCount + 1));
    EXPECT_EQ(Searched(Go(engine, "go depth 1")), missCount == 6) << missCount;
    Quit(engine);
  }
}

TEST_F(BookEngine, OwnBookOffInfiniteAndMoveTimeBypassItForTheGame) {
  struct Case {
    std::string setting;
    std::string go;
  };
  const std::vector<Case> cases = {
      {"setoption name OwnBook value false", "go depth 2"},
      {"", "go infinite"},
      {"", "go movetime 200"},
  };
  for (const Case& c : cases) {
    EngineProcess engine = Start();
    if (!c.setting.empty()) SendToEngine(engine, c.setting);
    SendToEngine(engine, "position startpos");
    // An infinite search does not end by itself, so the test waits for a first "info" line before
    // it sends "stop".
    if (c.go == "go infinite") {
      SendToEngine(engine, c.go);
      std::string line;
      EXPECT_TRUE(ReadEngineLine(engine, line, 10000)) << c.go;
      EXPECT_TRUE(Searched({line})) << c.go;
      EXPECT_TRUE(Searched(Go(engine, "stop"))) << c.go;
    } else {
      EXPECT_TRUE(Searched(Go(engine, c.go))) << c.go;
    }
    // This position is in the book and a depth limit allows it, so a search here shows that the
    // first "go" switched the book off for the rest of the game.
    SendToEngine(engine, "position startpos moves e2e4 e7e5");
    EXPECT_TRUE(Searched(Go(engine, "go depth 2"))) << c.go;
    Quit(engine);
  }
}

TEST_F(BookEngine, MissingOrMalformedBooksNeverStopTheEngine) {
  const std::string key = Hex(StartLock());
  const std::string entry = Entry('N', 'N');
  struct Case {
    const char* name;
    std::string book;
  };
  // Each row damages the token of the start position, which the engine is asked about. The binary
  // row is built with an explicit length because its first byte is zero and would otherwise end
  // the string.
  const std::vector<Case> cases = {
      {"bad digits", key + Entry('N', 'N', "00103200064000280001E0001Z")},
      {"an over-long token", key + std::string(5000, 'A')},
      {"a truncated entry", key + entry.substr(0, 27)},
      {"a letter past the moves", key + Entry('z', 'z')},
      {"binary bytes", std::string("\0\xff\x01 ", 4) + key + "\x80\x81"},
  };
  for (const Case& c : cases) {
    // Replaces the good book from SetUp before the engine starts.
    WriteText(directory.path / BOOK_FILE_NAME, c.book);
    EngineProcess engine = Start();
    SendToEngine(engine, "position startpos");
    const std::vector<std::string> lines = Go(engine, "go depth 2");
    EXPECT_TRUE(Searched(lines)) << c.name;
    EXPECT_TRUE(BestMove(lines).starts_with("bestmove ")) << c.name;
    Quit(engine);
  }

  // A missing file switches the book off for the game without a word; a new game tries again.
  fs::remove(directory.path / BOOK_FILE_NAME);
  EngineProcess engine = Start();
  SendToEngine(engine, "position startpos");
  const std::vector<std::string> lines = Go(engine, "go depth 2");
  EXPECT_TRUE(Searched(lines));
  // The "info" lines of the search are expected; only an "info string" message would be a
  // complaint about the file.
  for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("info string")) << line;
  // The book comes back while the engine is running. The next position continues the game and is
  // still searched although the book knows it; the start position then begins a new game and is
  // answered from the book.
  ASSERT_EQ(RunBuilder({FIXTURE, "-o", BOOK_FILE_NAME}, directory.path).exitCode, 0);
  SendToEngine(engine, "position startpos moves e2e4 e7e5");
  EXPECT_TRUE(Searched(Go(engine, "go depth 2")));
  SendToEngine(engine, "position startpos");
  EXPECT_FALSE(Searched(Go(engine, "go depth 2")));
  Quit(engine);
}

}  // namespace
