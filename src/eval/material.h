// Material values of the pieces.
#pragma once

// By piece code: none, pawn, knight, bishop, rook, queen, king.
extern const int pieceValue[7];
