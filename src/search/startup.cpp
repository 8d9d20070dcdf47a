/*
 * Puts the board, game history, evaluation tables and network in their starting state, in order.
 */
#include "search/startup.h"

#include "board/movestack.h"
#include "board/setup.h"
#include "eval/material.h"
#include "eval/nnue/network.h"

void InitTables() {
  ResetToStartPosition();
  ClearPvAndCheckers();
  ClearGameHistory();
  BuildMaterialTables();
  SetEvaluationWeights();
  PrepareNetwork();
}
