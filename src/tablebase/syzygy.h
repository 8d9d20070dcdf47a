// Syzygy tablebases (win/draw/loss and distance-to-zero tables) for the search and the root.
#pragma once
#include "board/types.h"

// A table win is no mate: it scores this, less the ply, which stays below every mate score and
// above every evaluation.
constexpr int TABLE_WIN_SCORE = 25000;

// Registers the tables of the folders in options.syzygyPath (none for an empty path or
// "<empty>"), sets options.syzygyMen and tells the GUI in an info string what it found.
void InitSyzygy();

// What the tables say about a node of the search, for its side to move.
enum SyzygyBound : int {
  NO_TABLE_ANSWER,  // no probe here, or the tables cannot tell
  TABLE_EXACT,      // a draw (also a win or loss that the fifty-move rule turns into one)
  TABLE_LOWER,      // a win: at least the score, a mate may be more
  TABLE_UPPER       // a loss: at most the score
};
struct SyzygyAnswer {
  int score;
  SyzygyBound bound;
};

// Probes the win/draw/loss tables at a node below the root when the position allows it: few
// enough men, no castling right, a capture or pawn move just made, `depth` at least
// SyzygyProbeDepth. A hit counts with the tablebase probes (tbhits).
SyzygyAnswer ProbeSyzygy(int side, int ply, int depth, int epSquare);

// Ranks the moves of the root position by the distance-to-zero tables (the win/draw/loss tables
// when those cannot tell) with the game's fifty-move counter, among the moves that `allowed`
// lets the root search. From then until the next ranking, SyzygyRootKeeps lets only the moves
// of the best rank through; when the tables cannot rank the root, it lets every move through.
void RankSyzygyRoot(int side, int epSquare, bool (*allowed)(Move move, int side));
bool SyzygyRootKeeps(Move move);

// The score to show for the root: what the tables say of the kept moves when they ranked the root,
// unless the search found a mate; else the search's score.
int SyzygyRootScore(int searchScore);
// Whether the tables ranked the root of this search: its outcome is then theirs.
bool SyzygyRootRanked();
