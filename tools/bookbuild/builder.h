// The book builder of qel-book, apart from its command line so that the fuzz target drives it too.
#pragma once
#include <string>

#include "board/position.h"
#include "board/setup.h"

constexpr int DEFAULT_PLIES = 20;
// A set-up leaves at most MAX_SETUP_PLY plies in the game history; these must fit after them.
constexpr int MAX_PLIES = GAME_HISTORY_SIZE - MAX_SETUP_PLY - 12;

struct BookSettings {
  int plies = DEFAULT_PLIES;  // kept from the start of every game
  int minGames = 1;           // games a move needs to be written
};

struct BookTotals {
  long gamesRead = 0;
  long gamesSkipped = 0;
  long positions = 0;
  long entries = 0;
  long collisions = 0;
};

extern BookTotals bookTotals;

// Forgets the games read so far. The board's tables must be built and the history counters
// cleared: the letters count in the lookup's order, which reads them.
void StartBook(const BookSettings& settings);
// Adds the games of one PGN text; `file` names it in the reports on standard error.
void ReadGames(const std::string& file, const std::string& text);
// Writes the book of the games read; false when the file cannot be written.
bool WriteBook(const std::string& path);
