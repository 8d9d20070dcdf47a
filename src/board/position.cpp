#include "board/position.h"

Position pos;
int pst[2][SLOTS_PER_SIDE][64];
int stage = -1;
int kingActivityStage = -1;
