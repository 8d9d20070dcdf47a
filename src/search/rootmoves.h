// The root's moves: the ones a search may play ("searchmoves" and the Syzygy ranking), and the
// answer that stands before the search has one of its own.
#pragma once
#include "board/movegen.h"
#include "board/types.h"

// Whether the "searchmoves" list of the "go" and the Syzygy ranking let the root search the move
// (an empty list lets every move).
bool SearchMovesAllow(Move move, int side);
// Whether `word` is one of the blank-separated words of `list`.
bool ListHasWord(const char* list, const char* word);
// The legal moves of the root that the search may play, in generator order; returns their number.
int ListRootMoves(int side, int rootEp, Move (&moves)[MAX_LEGAL_MOVES]);
// The answer of a search that reports nothing: the first move the root may search, else the first
// legal move, else the null move. Returns the number of root moves the search may play.
int SetFallbackMove(int side, int rootEp);
