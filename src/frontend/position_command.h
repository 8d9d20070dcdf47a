// The "position" command: set up the board, play the moves, notice a new game.
#pragma once

struct PositionCommandState {
  // Game ply of the position set by the previous "position" command.
  int lastGamePly;
  // False after a "position" command that was refused: until the next good one, there is nothing
  // to search.
  bool positionPlayable;
};
extern PositionCommandState positionCommand;

void HandlePosition(const char* line);
