// Material tables indexed by a side's MaterialKey, the game stage and the evaluation weights.
#pragma once
#include "board/materialkey.h"

// Worth of both sides' pieces (pawns aside) at which a stage scale starts (above: 0) and below
// which it reaches 10.
constexpr int STAGE_FULL_WORTH = 7200;
constexpr int BARE_WORTH = 1400;

struct MaterialTables {
  int materialValue[MATERIAL_KEYS];
  int plainMaterial[MATERIAL_KEYS];
  int pieceCount[MATERIAL_KEYS];
};
extern MaterialTables materialTables;

struct EvaluationWeights {
  // Weights that follow the stage.
  int knightProximityBonus, bishopOutpostBonus, kingFileWeight, kingEnemyFileWeight, middlegameWeight, uncastledPenalty,
      kingSafetyWeight;
  // Fixed weights.
  int exposedPawnPenalty, pawnAdvanceScale, isolatedAdvanceScale, pinBonus, discoveryBonus, defendedTargetPenalty,
      hangingPiecePenalty, threatPenalty, blockedCentrePawnPenalty, blockedWeakPawnPenalty, doubledPawnPenalty,
      rookHalfOpenFileBonus, rookOpenFileBonus;
};
extern EvaluationWeights weights;

// 0 above fullWorth, 10 below BARE_WORTH, in ten even steps between.
int StageOfWorth(int worth, int fullWorth);

void BuildMaterialTables();
void SetEvaluationWeights();
void UpdateStage();
