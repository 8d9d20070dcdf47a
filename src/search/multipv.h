// The lines a GUI shows with MultiPV above 1. It keeps the last line it got for each number, so
// the lines an unfinished iteration did not reach still show an earlier iteration's moves, which
// may name a move that a newer line shows too.
#pragma once
#include "search/searchstate.h"

struct PvLine {
  char score[48];      // "cp 17", "mate 3", with "wdl 310 620 70" when it is shown
  char details[1200];  // "depth ... seldepth ... nodes ... time ... pv ..."
  char firstMove[MOVE_TEXT_MAX + 1];
  int iteration;  // 0: no line
};

// The report of the line being searched, shown once its bisection is done.
extern PvLine preparedLine;

// At the start of a search the GUI shows no line of it.
void ForgetShownLines();
// Prints the prepared line with its number and keeps it as the one shown under that number.
void ShowPreparedLine(int index);
// After the last iteration: a number whose line is older than the newest lines and names a move
// that another line shows gets an older line that names none, so that `lineCount` lines name
// distinct moves.
void MakeShownLinesDistinct(int lineCount);
