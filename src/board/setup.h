// Putting a whole position into the board at once.
#pragma once

// The start position; its counters "0 0" give gamePly 0.
extern const char START_FEN[];

void ResetToStartPosition();
void ClearBoard();
void ClearGameHistory();
void RebuildDerivedState();
// The placement must have passed FenFitsBoard: the piece lists hold 16 pieces a side.
void SetupFromFen(const char* text);

// Reads the placement field of a FEN (a8..h8 down to a1..h1; a digit skips squares, a piece letter
// fills one, anything else is passed over) into the two square arrays, which start empty. Returns
// where the field ended: after the 64th square or at the end of the text.
const char* ReadPlacement(const char* text, int pieceAt[64], int colourAt[64]);

// Reads the placement of a FEN as SetupFromFen would and tells whether the board can hold it:
// one king a side, at most 16 pieces a side and no pawn on the first or last rank. On refusal
// `reason` names the fault.
bool FenFitsBoard(const char* text, const char** reason);

// Highest gamePly a setup leaves, so that the game's moves and the deepest search line still fit
// into the game history.
constexpr int MAX_SETUP_PLY = 512;
