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

void ReportRootMove(Move move, int side, int score);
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
