#include "eval/attackmap.h"

#include <cstdlib>
#include <cstring>

const int attackFlag[7] = {0, PAWN_ATTACK, KNIGHT_ATTACK | MINOR_ATTACK, BISHOP_ATTACK | MINOR_ATTACK,
                           ROOK_ATTACK, QUEEN_ATTACK, KING_ATTACK};

int attackMap[2][64];
SquareSet pieceSquares[2][7];

namespace {

// One attacker more on the square: the count goes up, the flag of its type is set.
inline void AddAttacker(int* map, int square, int flag) { map[square] = (map[square] + 1) | flag; }

// The attacks of every piece of one type, a knight, bishop, rook, queen or king, on the squares.
// Only pawns move differently for the two colours.
inline void AddPieceAttacks(int* map, int piece, SquareSet squares) {
  const int flag = attackFlag[piece];
  const int block = movementBlock[WHITE][piece];
  ForEachSquare(squares, [map, flag, block](int from) {
    ForEachAttackedSquare(block, from, [map, flag](int square) { AddAttacker(map, square, flag); });
  });
}

}  // namespace

// Type by type: every piece of a loop walks the same kind of pattern, which the processor
// foresees better than a change of kind from one piece to the next.
void BuildAttackMap(int side) {
  int* map = attackMap[side];
  // A cache line at a time: cleared in one piece, the map goes to a string instruction that is
  // slow to start.
  for (int square = 0; square < 64; square += 16) std::memset(map + square, 0, 16 * sizeof *map);
  SquareSet* pieces = pieceSquares[side];
  for (int piece = NO_PIECE; piece <= KING; piece++) pieces[piece] = 0;
  for (int slot = 0; slot < pos.slotCount[side]; slot++) {
    const int from = pos.pieceSquare[side][slot];
    if (from != CAPTURED_SQUARE) pieces[pos.pieceAt[from]] |= SquareBit(from);
  }
  // All pawns at once, one capture direction after the other.
  const PawnCaptureSets captures = PawnCaptures(side, pieces[PAWN]);
  const auto addPawnAttacker = [map](int square) { AddAttacker(map, square, PAWN_ATTACK); };
  ForEachSquare(captures.towardA, addPawnAttacker);
  ForEachSquare(captures.towardH, addPawnAttacker);
  AddPieceAttacks(map, KNIGHT, pieces[KNIGHT]);
  AddPieceAttacks(map, BISHOP, pieces[BISHOP]);
  AddPieceAttacks(map, ROOK, pieces[ROOK]);
  AddPieceAttacks(map, QUEEN, pieces[QUEEN]);
  AddPieceAttacks(map, KING, pieces[KING]);
}

int KingZoneCount(int side, int mode) {
  if (mode < 0 || mode > 2) std::exit(1);
  const int* enemyMap = attackMap[side ^ 1];
  int freeSquares = 0;
  int attackedEmpty = 0;
  int attackedOccupied = 0;
  ForEachAttackedSquare(KING_BLOCK, pos.pieceSquare[side][0], [&](int square) {
    const bool empty = pos.colourAt[square] == NO_COLOUR;
    if (enemyMap[square] == 0) {
      freeSquares += empty;
    } else if (empty) {
      attackedEmpty++;
    } else {
      attackedOccupied++;
    }
  });
  if (mode == 0) return freeSquares;
  if (mode == 1) return attackedEmpty;
  return attackedEmpty + attackedOccupied;
}
