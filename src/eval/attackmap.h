// Attack maps: per side and square, the number of attackers in the low eight bits plus one flag
// per attacking piece type.
#pragma once

#include "board/position.h"
#include "board/squareset.h"

// By piece code.
extern const int attackFlag[7];
constexpr int PAWN_ATTACK = 0x4000;
constexpr int KNIGHT_ATTACK = 0x2000;  // the part of the knight's flag that a bishop lacks
constexpr int MINOR_ATTACK = 0x0800;   // set by a knight and by a bishop
constexpr int BISHOP_ATTACK = 0x1000;  // the part of the bishop's flag that a knight lacks
constexpr int ROOK_ATTACK = 0x0400;
constexpr int QUEEN_ATTACK = 0x0200;
constexpr int KING_ATTACK = 0x0100;
constexpr int ATTACKER_COUNT = 0xFF;
// Keeps the count and the pawn, minor, rook, queen and king flags: knight and bishop look alike.
constexpr int ATTACK_CLASSES = 0x4FFF;

// Fills evaluation.attackMap[side] and evaluation.attackedBy[side], and evaluation.targetsFrom on
// the squares of the side's pieces but its pawns.
void BuildAttackMap(int side);

// Over the squares next to side's king, by what the opponent attacks (no map needed): mode 0 counts
// the empty squares the opponent does not attack, mode 1 the empty ones it attacks, mode 2 adds the
// occupied ones it attacks. No other mode is ever asked for.
int KingZoneCount(int side, int mode);
