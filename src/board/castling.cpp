/*
 * Works out castling geometry ahead of play and converts it from and to text. SetPath turns a king
 * and rook square into everything a castling move needs; StandardCastling feeds it the usual
 * squares, and ReadCastlingField the ones that RookOfLetter finds in the placement. The placement
 * must therefore be complete before the field is read.
 */
#include "board/castling.h"

#include "board/keys.h"

namespace {

constexpr int BackRank(int side) { return side == WHITE ? 0 : 56; }

// Both squares and the ones between them on their rank.
SquareSet Span(int from, int to) { return SquaresBetween(from, to) | SquareBit(from) | SquareBit(to); }

void SetPath(CastlingLayout& layout, int side, int king, int rook, bool granted) {
  // The rook's side of the king decides the wing, not the letter: with the king on f1, "G" is king
  // side.
  const int wing = rook > king ? KING_SIDE : QUEEN_SIDE;
  CastlingPath& path = layout.paths[side][wing];
  path.granted = granted;
  path.rookFrom = rook;
  path.kingTo = BackRank(side) + (wing == KING_SIDE ? 6 : 2);
  path.rookTo = BackRank(side) + (wing == KING_SIDE ? 5 : 3);
  const SquareSet homes = SquareBit(king) | SquareBit(rook);
  // The two home squares are left out because the pieces may pass through each other: king b1 and
  // rook a1 need only c1 and d1 empty.
  path.mustBeEmpty = (Span(king, path.kingTo) | Span(rook, path.rookTo)) & ~homes;
  // The rook's path does not count here: castling from e1 with the a1 rook gives c1 and d1, but
  // not b1.
  path.kingCrosses = Span(king, path.kingTo) & ~SquareBit(king);
  path.kingShift = SquareBit(king) ^ SquareBit(path.kingTo);
  path.rookShift = SquareBit(rook) ^ SquareBit(path.rookTo);
  const HashKey& kingOut = PieceKey(side, KING, king);
  const HashKey& kingIn = PieceKey(side, KING, path.kingTo);
  const HashKey& rookOut = PieceKey(side, ROOK, rook);
  const HashKey& rookIn = PieceKey(side, ROOK, path.rookTo);
  // A piece that stays put contributes the same key twice, which cancels to 0.
  path.keyIndexChange = kingOut.index ^ kingIn.index ^ rookOut.index ^ rookIn.index;
  path.keyLockChange = kingOut.lock ^ kingIn.lock ^ rookOut.lock ^ rookIn.lock;
  layout.king[side] = king;
}

bool IsPieceOf(int square, int piece, int side, const int pieceAt[64], const int colourAt[64]) {
  return pieceAt[square] == piece && colourAt[square] == side;
}

// The rook that a castling letter names for the side's king on `king`, -1 when there is none.
int RookOfLetter(char letter, int side, int king, const int pieceAt[64], const int colourAt[64]) {
  const int rank = BackRank(side);
  const char lower = char(letter | 0x20);
  if (lower >= 'a' && lower <= 'h') {
    const int rook = rank + (lower - 'a');
    return rook != king && IsPieceOf(rook, ROOK, side, pieceAt, colourAt) ? rook : -1;
  }
  // The outermost rook: searched from the corner towards the king.
  const int step = lower == 'k' ? -1 : 1;
  // With the king on f1 and rooks on g1 and h1, "K" finds h1 first; the inner rook needs its file
  // letter.
  for (int rook = rank + (lower == 'k' ? 7 : 0); rook != king; rook += step)
    if (IsPieceOf(rook, ROOK, side, pieceAt, colourAt)) return rook;
  return -1;
}

}  // namespace

CastlingLayout StandardCastling(bool granted) {
  CastlingLayout layout{};
  for (int side = WHITE; side <= BLACK; side++) {
    const int king = BackRank(side) + 4;
    SetPath(layout, side, king, BackRank(side) + 7, granted);
    SetPath(layout, side, king, BackRank(side), granted);
  }
  return layout;
}

const char* ReadCastlingField(const char* text, const int pieceAt[64], const int colourAt[64], CastlingLayout& layout) {
  // A blank lies below '-' and so ends the loop. Wings that no letter names keep what the layout
  // held on entry.
  for (; *text >= '-' && *text <= 'q'; text++) {
    const char letter = *text;
    if (letter == '-') {
      // The paths are still filled in, only not granted, and the returned pointer stays on the
      // dash.
      layout = StandardCastling(false);
      return text;
    }
    const char lower = char(letter | 0x20);
    if (!(lower >= 'a' && lower <= 'h') && lower != 'k' && lower != 'q') return text;
    const int side = letter == lower ? BLACK : WHITE;
    int king = -1;
    for (int square = BackRank(side); square < BackRank(side) + 8; square++)
      if (IsPieceOf(square, KING, side, pieceAt, colourAt)) king = square;
    if (king < 0) continue;
    const int rook = RookOfLetter(letter, side, king, pieceAt, colourAt);
    if (rook >= 0) SetPath(layout, side, king, rook, true);
  }
  return text;
}

void WriteCastlingText(const CastlingLayout& layout, int side, int wing, bool kingTakesRook, char* text) {
  const CastlingPath& path = layout.paths[side][wing];
  const int from = layout.king[side];
  const int to = kingTakesRook ? path.rookFrom : path.kingTo;
  text[0] = char('a' + FileOf(from));
  text[1] = char('1' + RankOf(from));
  text[2] = char('a' + FileOf(to));
  text[3] = char('1' + RankOf(to));
  text[4] = '\0';
}
