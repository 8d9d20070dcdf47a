#include "eval/attackmap.h"

#include <cstdlib>
#include <cstring>

const int attackFlag[7] = {0, PAWN_ATTACK, KNIGHT_ATTACK | MINOR_ATTACK, BISHOP_ATTACK | MINOR_ATTACK,
                           ROOK_ATTACK, QUEEN_ATTACK, KING_ATTACK};

int attackMap[2][64];

namespace {

// One attacker more on each of the squares: the count goes up, the flag of its type is set.
inline void AddAttacker(int* map, SquareSet squares, int flag) {
  ForEachSquare(squares, [map, flag](int square) { map[square] = (map[square] + 1) | flag; });
}

// The attacks of every piece of one type, a knight, bishop, rook, queen or king, on the squares.
template <int piece>
inline void AddPieceAttacks(int* map, SquareSet squares, SquareSet occupied) {
  ForEachSquare(squares, [map, occupied](int from) {
    AddAttacker(map, PieceTargets(WHITE, piece, from, occupied), attackFlag[piece]);
  });
}

}  // namespace

// Type by type: every piece of a loop finds its targets the same way, which the processor
// foresees better than a change of kind from one piece to the next.
void BuildAttackMap(int side) {
  int* map = attackMap[side];
  // A cache line at a time: cleared in one piece, the map goes to a string instruction that is
  // slow to start.
  for (int square = 0; square < 64; square += 16) std::memset(map + square, 0, 16 * sizeof *map);
  const SquareSet* pieces = pos.kindSquares[side];
  const SquareSet occupied = OccupiedSquares();
  // All pawns at once, one capture direction after the other.
  const PawnCaptureSets captures = PawnCaptures(side, pieces[PAWN]);
  AddAttacker(map, captures.towardA, PAWN_ATTACK);
  AddAttacker(map, captures.towardH, PAWN_ATTACK);
  AddPieceAttacks<KNIGHT>(map, pieces[KNIGHT], occupied);
  AddPieceAttacks<BISHOP>(map, pieces[BISHOP], occupied);
  AddPieceAttacks<ROOK>(map, pieces[ROOK], occupied);
  AddPieceAttacks<QUEEN>(map, pieces[QUEEN], occupied);
  AddPieceAttacks<KING>(map, pieces[KING], occupied);
}

int KingZoneCount(int side, int mode) {
  if (mode < 0 || mode > 2) std::exit(1);
  const int* enemyMap = attackMap[side ^ 1];
  const SquareSet zone = squareSets.kingTargets[pos.pieceSquare[side][0]];
  const SquareSet empty = ~OccupiedSquares();
  int freeSquares = 0;
  int attackedEmpty = 0;
  int attackedOccupied = 0;
  ForEachSquare(zone, [&](int square) {
    const bool isEmpty = (empty & SquareBit(square)) != 0;
    if (enemyMap[square] == 0) {
      freeSquares += isEmpty;
    } else if (isEmpty) {
      attackedEmpty++;
    } else {
      attackedOccupied++;
    }
  });
  if (mode == 0) return freeSquares;
  if (mode == 1) return attackedEmpty;
  return attackedEmpty + attackedOccupied;
}
