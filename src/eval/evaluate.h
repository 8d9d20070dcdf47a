// The static evaluation of the position for the side to move.
#pragma once

// Set when the last Evaluate took its score from the tablebases.
extern int tablebaseHit;

// Score for `side`, the side to move, at search ply `ply`; inCheck tells whether side's king is
// attacked. ILLEGAL_SCORE when side can take the enemy king (inCheck is then not set).
int Evaluate(int side, int ply, int& inCheck);
