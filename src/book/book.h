// The opening book: "qel.book" in the working directory, read whole at the first lookup and
// again whenever the file has changed.
#pragma once
#include <cstdint>

#include "board/types.h"

constexpr char BOOK_FILE_NAME[] = "qel.book";

// A token is a key of 8 hexadecimal digits followed by entries of 28 characters each.
constexpr int BOOK_KEY_LENGTH = 8;
constexpr int BOOK_ENTRY_LENGTH = 28;
constexpr int BOOK_ENTRIES_MAX = 17;
constexpr int BOOK_TOKEN_BUFFER = 503;
// A larger file is no book: it is held in memory whole.
constexpr int64_t BOOK_BYTES_MAX = int64_t(64) << 20;
// Six lookups in a row without a move switch the book off for the game.
constexpr int BOOK_MISS_LIMIT = 6;
// Largest values the fixed-width hexadecimal fields hold.
constexpr uint32_t BOOK_PLAY_COUNT_MAX = 0xFFFF;
constexpr uint32_t BOOK_GAMES_MAX = 0xFFFFF;

// One entry: the move's letter for each side to move ('A' names the first move of the book
// order) and its statistics, wins, draws and losses from the mover's side.
struct BookEntry {
  char whiteLetter;
  char blackLetter;
  int playCount;
  int preferenceScore;  // on the result score's percentage scale
  int games;
  int wins;
  int draws;
  int losses;
};

// The book's state in the current game.
struct BookState {
  bool bookActive;
  int bookMisses;  // consecutive lookups without a book move
};
extern BookState bookState;

// A new game, or a table set-up: the book on or off, no lookups missed yet.
void ResetBook(bool active);

// The book move for the position on the board, NO_MOVE when there is none. Keeps bookState;
// opens and closes the book file itself (and reads it when it has changed). A search without a
// clock or a depth
// ("go infinite", "go movetime") switches the book off.
Move BookMove(bool infiniteOrMoveTime);

// Reads the book file now if it has changed (with OwnBook on), so that the first lookup of a game
// need not: for an idle "isready", which GUIs send before a game.
void PrepareBook();

// The moves of the position on the board for its side to move, in the order the letters count in.
// Expects the history counters cleared. Uses the start of the move stack.
int BookOrder(Move order[MAX_LIST_ENTRIES]);

// Reads one entry from its 28 characters; false when a field holds anything but hexadecimal digits.
bool ReadBookEntry(const char* text, BookEntry& entry);
// The percentage of the points the mover made, 50 without games.
int ResultScore(int games, int wins, int draws);
// The weight of an entry in the weighted draw.
double EntryWeight(const BookEntry& entry);
