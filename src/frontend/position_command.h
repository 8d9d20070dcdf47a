// The "position" command: set up the board, play the moves, notice a new game.
#pragma once

// Game ply of the position set by the previous "position" command.
extern int lastGamePly;

void HandlePosition(const char* line);
