// Pseudo-legal move generation with ordering scores, and the move-list helpers.
#pragma once
#include <cstdint>

#include "board/types.h"

// Appends the moves of `side` and a sentinel; returns the entries written, sentinel included.
// allMoves = 0 gives only captures, en passant and promotions.
int GenerateMoves(MoveEntry* list, int side, int allMoves, int epSquare);
// The same list, and in `indices` beside each entry but the sentinel the index word of the key
// after its move, so that the tables can start loading the entries of the next positions early.
// Castling and en passant, which are rare, give the index word of this position.
int GenerateIndexedMoves(MoveEntry* list, uint32_t* indices, int side, int allMoves, int epSquare);
int ListContains(const MoveEntry* list, Move move);
int ListRemove(MoveEntry* list, Move move);
// Removes one entry of a list whose sentinel is known: the last entry takes its place.
inline void ListRemoveEntry(MoveEntry* entry, MoveEntry* sentinel) {
  MoveEntry* last = sentinel - 1;
  *entry = *last;
  last->score = SENTINEL_SCORE;
}

// Clears searchBoard.history.
void ClearHistory();

// The best entry of a list above a floor (the highest score, the earliest of equal scores),
// taken out of the list; NO_MOVE when no entry is above the floor.
Move TakeBestAbove(MoveEntry* list, int32_t floor);
// Takes out an entry already found, without searching for it again.
inline Move TakeEntry(MoveEntry* entry, MoveEntry* sentinel) {
  const Move move = entry->move;
  ListRemoveEntry(entry, sentinel);
  return move;
}

// Whether a generated move of `side` leaves its own king unattacked.
bool IsLegalMove(Move move, int side);
// More than any position has (218 at most).
constexpr int MAX_LEGAL_MOVES = 256;
// The legal moves of the position for `side`, in the generator's order; returns their number.
int ListLegalMoves(int side, int epSquare, Move (&legal)[MAX_LEGAL_MOVES]);
// Legal moves of the position for `side`; a single legal move is also left in
// searchBoard.pvMove[0].
int CountLegalMoves(int side, int epSquare);

// Ordering scores of captures and promotions.
constexpr int32_t LOUD_BASE_SCORE = 30000000;
constexpr int32_t EN_PASSANT_SCORE = 30000089;
