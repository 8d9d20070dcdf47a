// The search driver: the one place that picks a search. It lets the book answer, prepares what
// both searches share, then hands the root to the Classic or the Modern search.
#pragma once

// False when the book answered and nothing was searched. With "ponder" or "infinite" it returns
// only after "ponderhit" or "stop", however soon the search itself has ended.
bool DriveSearch(int rootEp);
// Waits, polling the input, while the search may not answer yet: until "ponderhit" ends pondering
// and, under "infinite", until "stop".
void WaitForRelease();
// An answer found without a search (a book move, no legal move) waits as a search would.
void HoldAnswer();
// A new game: no previous score to measure the next search against.
void ForgetPreviousScore();
// "ucinewgame". Under Modern the next search starts from what a fresh engine knows: no table
// entries, histories or killers of the games before. Classic keeps them, as it always has.
void StartNewGame();

// Development: the Modern search's named numbers ("NAME=VALUE ..."), as a tuning run sets them;
// returns the number of words that named no value or gave one outside its range.
int SetSearchTunables(const char* text);
// Calls `show` with each of them: name, value, range.
void ListSearchTunables(void (*show)(const char* name, int value, int min, int max));
