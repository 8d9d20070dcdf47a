// Attack maps: per side and square, the number of attackers and the types of the attacking pieces,
// held as square sets. A square's entry, where one is asked for whole, is the count in the low eight
// bits plus one flag per attacking piece type.
#pragma once

#include "board/position.h"
#include "board/squareset.h"
#include "eval/evalstate.h"

// By piece code.
extern const int attackFlag[7];
constexpr int PAWN_ATTACK = 0x4000;
constexpr int KNIGHT_ATTACK = 0x2000;  // the part of the knight's flag that a bishop lacks
constexpr int MINOR_ATTACK = 0x0800;   // set by a knight and by a bishop
constexpr int BISHOP_ATTACK = 0x1000;  // the part of the bishop's flag that a knight lacks
constexpr int ROOK_ATTACK = 0x0400;
constexpr int QUEEN_ATTACK = 0x0200;
constexpr int KING_ATTACK = 0x0100;

// Fills evaluation.attackCount[side], attackedBy[side], attackedUpTo[side] and attackedTwice[side],
// and evaluation.targetsFrom on the squares of the side's pieces but its pawns.
void BuildAttackMap(int side);

// The number of side's pieces that attack the square.
inline int AttackerCount(int side, int square) {
  const SquareSet* digits = evaluation.attackCount[side];
  int count = 0;
  for (int digit = 0; digit < ATTACK_COUNT_DIGITS; digit++) count |= int((digits[digit] >> square) & 1) << digit;
  return count;
}

inline SquareSet AttackedByAny(int side) { return evaluation.attackedUpTo[side][KING]; }

// The square's entry in side's map: the count with the flags above it.
int AttackEntry(int side, int square);

// The squares of `squares` whose entry in side's map is greater than in other's.
SquareSet GreaterEntries(int side, int other, SquareSet squares);

// Over the squares next to side's king, by what the opponent attacks (no map needed): mode 0 counts
// the empty squares the opponent does not attack, mode 1 the empty ones it attacks, mode 2 adds the
// occupied ones it attacks. No other mode is ever asked for.
int KingZoneCount(int side, int mode);
