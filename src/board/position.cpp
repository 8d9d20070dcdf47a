/*
 * Provides the single storage behind the board state that other files share.
 */
#include "board/position.h"

Position pos;
