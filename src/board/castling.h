// Castling with the king and a rook on any files of their back rank (Chess960), standard chess
// being the case of the king on e1 and the rooks in the corners.
#pragma once
#include "board/squareset.h"
#include "board/types.h"

enum CastlingWing : int { KING_SIDE = 0, QUEEN_SIDE = 1 };

// One side's castling on one wing: the king ends on the g- or c-file, the rook beside it on the f-
// or d-file.
struct CastlingPath {
  bool granted;  // by the set-up; the moved counts of both home squares tell whether it still holds
  int rookFrom;
  int kingTo;
  int rookTo;
  SquareSet mustBeEmpty;  // what the king and the rook cross or land on, the two of them aside
  SquareSet kingCrosses;  // what the king crosses or lands on, its own square aside
  // What making the move changes, worked out once: the squares each piece leaves and takes (none
  // when it stays), and the two words of the position's key.
  SquareSet kingShift, rookShift;
  uint32_t keyIndexChange, keyLockChange;
};

struct CastlingLayout {
  int king[2];               // the kings' home squares
  CastlingPath paths[2][2];  // by side and wing
};

// Standard chess, every right granted or none.
CastlingLayout StandardCastling(bool granted);

// Reads the castling field of a FEN for the placement given: "KQkq" for the outermost rook on that
// wing, the rooks' file letters ("HAha", also for an inner rook), "-" for none. A letter without
// its king and rook on the back rank is passed over. Returns the character that ended the field.
const char* ReadCastlingField(const char* text, const int pieceAt[64], const int colourAt[64], CastlingLayout& layout);

// Writes the castling move as four letters and a zero: the king taking its own rook ("e1h1") when
// `kingTakesRook`, else the king's move ("e1g1").
void WriteCastlingText(const CastlingLayout& layout, int side, int wing, bool kingTakesRook, char* text);
