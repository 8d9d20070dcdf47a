// The per-piece terms of the full evaluation; they add to evaluation.fullEvaluation.
#pragma once
#include "board/materialkey.h"

// Takes the squares the pawns of each side attack, for the terms of the full
// evaluation that follows.
void BeginEvaluation();
// Scores the pieces of `side` into evaluation.fullEvaluation.terms[side] (its main and mobility
// accumulators, cleared beforehand, and the connected-rooks bonus) and into the shared counters.
void ScorePieces(int side, int sideToMove);
