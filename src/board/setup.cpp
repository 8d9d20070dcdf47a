#include "board/setup.h"

#include <cctype>
#include <cstring>

#include "board/geometry.h"
#include "board/keys.h"
#include "board/movestack.h"
#include "board/position.h"

const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0 # the starting position";

namespace {

// The kinds in the order that gives slots: king first, then queens, rooks, bishops, knights, pawns.
const int SLOT_ORDER[6] = {KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN};

int PieceOfLetter(char letter) {
  switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'p': return PAWN;
    case 'n': return KNIGHT;
    case 'b': return BISHOP;
    case 'r': return ROOK;
    case 'q': return QUEEN;
    case 'k': return KING;
    default: return NO_PIECE;
  }
}

// Reads a decimal number, skipping leading white space; false when there are no digits. Large
// values saturate instead of overflowing.
bool ReadCounter(const char*& text, long& value) {
  while (*text == ' ' || *text == '\t') text++;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); text++)
    if (value < 100000000) value = value * 10 + (*text - '0');
  return true;
}

// Reads the castling field; returns the character that ended it. A right needs its king and rook
// unmoved on their home squares.
const char* ReadCastling(const char* text) {
  const char* end = ReadCastlingField(text, pos.pieceAt, pos.colourAt, pos.castling);
  for (int side = WHITE; side <= BLACK; side++)
    for (const CastlingPath& path : pos.castling.paths[side])
      if (path.granted) {
        pos.movedCount[pos.castling.king[side]] = 0;
        pos.movedCount[path.rookFrom] = 0;
        pos.hasCastled[side] = 0;
      }
  return end;
}

// Whether the opponent of the side to move can just have made a double step over `square`: the
// square on the rank it passes, the opponent's pawn in front of it, the square and the pawn's
// start empty. Anything else would let an en passant capture take what is not a pawn.
bool DoubleStepPassed(int square) {
  const int side = pos.rootSide;
  const int towardsPawn = side == WHITE ? -8 : 8;
  if (RankOf(square) != (side == WHITE ? 5 : 2)) return false;
  const int pawn = square + towardsPawn;
  const int start = square - towardsPawn;
  return pos.pieceAt[pawn] == PAWN && pos.colourAt[pawn] == (side ^ 1) && pos.colourAt[square] == NO_COLOUR &&
         pos.colourAt[start] == NO_COLOUR;
}

// Reads the en passant field; returns where the counters begin. A square that no double step of
// the opponent can have passed is dropped.
const char* ReadEnPassant(const char* text) {
  while (*text == ' ') text++;
  if (*text == '-' || !*text) return *text ? text + 1 : text;
  const char file = text[0];
  const char rank = text[1];
  if (file >= 'a' && file <= 'h' && rank >= '1' && rank <= '8') {
    const int square = (file - 'a') + 8 * (rank - '1');
    if (DoubleStepPassed(square)) pos.rootEpSquare = square;
  }
  return rank ? text + 2 : text + 1;
}

void ReadCounters(const char* text) {
  long halfmoveClock = 0;
  long fullmoveNumber = 0;
  if (!ReadCounter(text, halfmoveClock) || !ReadCounter(text, fullmoveNumber)) return;
  long ply = 2 * fullmoveNumber + (pos.rootSide == BLACK ? 1 : 0);
  // The halfmove clock counts whatever the move number says (a FEN of a set-up study often has
  // move 1): the game is then taken to be as long as the clock needs.
  if (ply < halfmoveClock) ply = halfmoveClock;
  pos.gamePly = int(ply < MAX_SETUP_PLY ? ply : MAX_SETUP_PLY);
  pos.lastIrreversiblePly = pos.gamePly - int(halfmoveClock < pos.gamePly ? halfmoveClock : pos.gamePly);
}

}  // namespace

const char* ReadPlacement(const char* text, int pieceAt[64], int colourAt[64]) {
  for (int square = 0; square < 64; square++) {
    pieceAt[square] = NO_PIECE;
    colourAt[square] = NO_COLOUR;
  }
  int counted = 0;
  for (; counted < 64 && *text; text++) {
    const char c = *text;
    if (c >= '1' && c <= '8') {
      counted += c - '0';
    } else if (int piece = PieceOfLetter(c); piece != NO_PIECE) {
      const int square = 56 - 8 * (counted / 8) + counted % 8;
      pieceAt[square] = piece;
      colourAt[square] = std::isupper(static_cast<unsigned char>(c)) ? WHITE : BLACK;
      counted++;
    }
  }
  return text;
}

void ResetToStartPosition() {
  for (int square = 0; square < 64; square++) {
    pos.movedCount[square] = 0;
    pos.colourAt[square] = initialColours[square];
    pos.pieceAt[square] = initialPieces[square];
  }
  pos.castling = StandardCastling(true);
  pos.stage = pos.kingActivityStage = -1;
  pos.hasCastled[WHITE] = pos.hasCastled[BLACK] = 0;
}

void ClearBoard() {
  for (int square = 0; square < 64; square++) {
    pos.movedCount[square] = 1;
    pos.colourAt[square] = NO_COLOUR;
    pos.pieceAt[square] = NO_PIECE;
  }
  pos.castling = StandardCastling(false);
  pos.stage = pos.kingActivityStage = -1;
  pos.hasCastled[WHITE] = pos.hasCastled[BLACK] = 1;
}

// The lock words go too: the draw test reads back through the records of a set-up position's
// halfmove clock, and a zero lock word stops it before positions of an earlier game.
void ClearGameHistory() {
  for (HistoryRecord& record : pos.gameHistory) record = HistoryRecord{NO_MOVE, 0, 0, 0};
  pos.gamePly = 0;
}

void RebuildDerivedState() {
  std::memset(pos.sideSquares, 0, sizeof pos.sideSquares);
  std::memset(pos.kindSquares, 0, sizeof pos.kindSquares);
  pos.materialKey[WHITE] = pos.materialKey[BLACK] = 0;
  std::memset(pos.pawnsOnFile, 0, sizeof pos.pawnsOnFile);
  pos.hashKey = HashKey{0, 0};
  pos.slotCount[WHITE] = pos.slotCount[BLACK] = 1;
  for (int kind : SLOT_ORDER)
    for (int square = 0; square < 64; square++) {
      if (pos.pieceAt[square] != kind) continue;
      const int colour = pos.colourAt[square];
      pos.sideSquares[colour] |= SquareBit(square);
      pos.kindSquares[colour][kind] |= SquareBit(square);
      pos.materialKey[colour] += MaterialUnit(kind, square);
      if (kind == PAWN) pos.pawnsOnFile[colour][FileOf(square)]++;
      const int slot = kind == KING ? 0 : pos.slotCount[colour]++;
      pos.pieceSquare[colour][slot] = square;
      pos.slotAt[square] = slot;
      ToggleKey(kind, colour, square, -1);
    }
}

bool FenFitsBoard(const char* text, const char** reason) {
  int pieceAt[64];
  int colourAt[64];
  ReadPlacement(text, pieceAt, colourAt);
  int kings[2] = {0, 0};
  int pieces[2] = {0, 0};
  bool pawnOnEdgeRank = false;
  for (int square = 0; square < 64; square++) {
    if (pieceAt[square] == NO_PIECE) continue;
    pieces[colourAt[square]]++;
    if (pieceAt[square] == KING) kings[colourAt[square]]++;
    if (pieceAt[square] == PAWN && (RankOf(square) == 0 || RankOf(square) == 7)) pawnOnEdgeRank = true;
  }
  if (kings[WHITE] != 1 || kings[BLACK] != 1) {
    *reason = "each side needs exactly one king";
    return false;
  }
  if (pieces[WHITE] > SLOTS_PER_SIDE || pieces[BLACK] > SLOTS_PER_SIDE) {
    *reason = "a side has more than 16 pieces";
    return false;
  }
  // No pawn can get there, and the moves and the pawn counts know none.
  if (pawnOnEdgeRank) {
    *reason = "a pawn stands on the first or last rank";
    return false;
  }
  return true;
}

void SetupFromFen(const char* text) {
  pos.rootEpSquare = 0;
  pos.rootSide = WHITE;
  ClearPvAndCheckers();
  ClearGameHistory();
  ClearBoard();

  text = ReadPlacement(text, pos.pieceAt, pos.colourAt);

  while (*text && *text != 'w' && *text != 'b') text++;
  if (*text) {
    pos.rootSide = *text == 'w' ? WHITE : BLACK;
    if (text[1]) {
      const char* end = ReadCastling(text + 2);
      ReadCounters(ReadEnPassant(*end ? end + 1 : end));
    }
  }
  // Whatever the counters said, the fifty-move count must look back into this game only.
  if (pos.lastIrreversiblePly < 0 || pos.lastIrreversiblePly > pos.gamePly) pos.lastIrreversiblePly = pos.gamePly;
  RebuildDerivedState();
}
