// What the master tells the GUI while it searches.
#pragma once
#include <cstdint>

#include "board/types.h"

enum BoundKind { FAIL_LOW, FAIL_HIGH };

// At the start of a search, of an iteration, of one line of an iteration.
void StartReports();
void StartIterationReports();
void StartLineReport();
// With MultiPV the line's report waits for the end of its line: it prints it, if it has one.
void SendLineReport();

// "cp 37", "mate 3" (the side to move mates) or "mate -2" (it is mated), in moves.
void ScoreWords(int score, char* text, int size);

// The chances of the side to move at a score s: win 1 / (1 + exp((a - s) / b)), loss
// 1 / (1 + exp((a + s) / b)), the rest a draw, with a and b straight lines in x, the material on
// the board (pawn 1, knight and bishop 3, rook 5, queen 9; 17 to 78) over 58. Each search has its
// own, fitted on its own games, as its scores have scales of their own.
struct WdlModel {
  double a0, a1;  // a = a0 + a1 x
  double b0, b1;  // b = b0 + b1 x
};
// At the start of a search, from its root position.
void UseWdlModel(const WdlModel& model);
// " wdl W D L" per mille for the side to move, or nothing unless UCI_ShowWDL is on; exact where
// the tables or a mate decide.
void WdlWords(int score, char* text, int size);

void ReportRootMove(Move move, int side, int score);
// After each completed iteration: the iteration's score, depth and line in one line.
void ReportIterationEnd(int score);
// At the end of a search, when the last score shown is a bound: the exact score, depth and line
// of the best move once more, so that the last score a GUI reads is no bound.
void ReportSearchEnd();
// "info currmove": the root move the search turns to, numbered from 1.
void ReportCurrentMove(Move move, int side, int number);
void ReportBound(int score, BoundKind bound);
void WalkPv(int ply, int side, bool print);
// The "info nodes ... hashfull ... tbhits" line.
void ReportProgress(double now);
// The final figures of a search, after its last report.
void ReportTotals();
// Nodes of this process and of the workers.
int64_t TotalNodes();
