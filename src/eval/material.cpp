#include "eval/material.h"

const int pieceValue[7] = {0, 90, 360, 372, 579, 1200, 10000};
