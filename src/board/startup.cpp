/*
 * Resets the board and game history, then builds the tables.
 */
#include "board/startup.h"

#include "board/geometry.h"
#include "board/setup.h"
#include "eval/material.h"
#include "search/searchstate.h"

void InitTables() {
  // Leaves piece lists, square sets and keys untouched; RebuildDerivedState derives those.
  ResetToStartPosition();
  ClearPvAndCheckers();
  ClearGameHistory();
  BuildDistanceTables();
  BuildRayTables();
  BuildMaterialTables();
  SetEvaluationWeights();
}
