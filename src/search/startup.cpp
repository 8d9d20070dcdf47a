/*
 * Resets board and game state first, then prepares the evaluation's tables and weights; reports no
 * result.
 */
#include "search/startup.h"

#include "board/movestack.h"
#include "board/setup.h"
#include "eval/material.h"

void InitTables() {
  ResetToStartPosition();
  ClearPvAndCheckers();
  ClearGameHistory();
  BuildMaterialTables();
  SetEvaluationWeights();
}
