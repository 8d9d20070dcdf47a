// Attack maps: per side and square, the number of attackers in the low eight bits plus one flag
// per attacking piece type.
#pragma once

// By piece code.
extern const int attackFlag[7];
constexpr int PAWN_ATTACK = 0x4000;

extern int attackMap[2][64];

void BuildAttackMap(int side);

// Over the squares next to side's king, with the opponent's map built: mode 0 counts the empty
// squares the opponent does not attack, mode 1 the empty ones it attacks, mode 2 adds the occupied
// ones it attacks.
int KingZoneCount(int side, int mode);
