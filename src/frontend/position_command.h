// The "position" command: set up the board, play the moves, notice a new game.
#pragma once

// Game ply of the position set by the previous "position" command.
extern int lastGamePly;
// False after a "position" command that was refused: until the next good one, there is nothing
// to search.
extern bool positionPlayable;

void HandlePosition(const char* line);
