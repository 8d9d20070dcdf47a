// The per-piece terms of the full evaluation; they add to evaluation.fullEvaluation.
#pragma once
#include "board/materialkey.h"

// Takes what the terms of the full evaluation that follows share beside the attack maps: the pawns
// and kings of both sides.
void BeginEvaluation();
// Scores the pieces of `side` into evaluation.fullEvaluation.terms[side] (its main and mobility
// accumulators, cleared beforehand, and the connected-rooks bonus) and into the shared counters.
void ScorePieces(int side, int sideToMove);
