#include "eval/material.h"

#include "board/position.h"

MaterialTables materialTables;
EvaluationWeights weights;

namespace {

constexpr uint32_t MINOR_FIELDS = KNIGHT_FIELD | BISHOP_FIELD;

// By number of pawns; fewer pawns make the pieces' worth harder to turn into a win.
const int pawnCountBonus[11] = {0, 30, 20, 10, 0, -10, -20, -30, -40, -50, -60};
constexpr int MOST_BONUS_PAWNS = 10;

struct KeyCounts {
  int pawns, knights, bishops, rooks, queens;
};

KeyCounts CountsOf(uint32_t key) {
  return KeyCounts{PawnsOf(key), KnightsOf(key), BishopsOf(key), RooksOf(key), QueensOf(key)};
}

int BaseWorth(const KeyCounts& n) {
  return pieceValue[PAWN] * n.pawns + pieceValue[KNIGHT] * n.knights + pieceValue[BISHOP] * n.bishops +
         pieceValue[ROOK] * n.rooks + pieceValue[QUEEN] * n.queens;
}

// How the worth of rooks, queens, knights and bishops changes with the pawns and pieces left.
// endgame is the stage the pieces of this key would give against the same pieces.
int WorthAdjustment(uint32_t key, int endgame) {
  const int pawns = PawnsOf(key);
  int adjustment = 0;
  if ((key & BISHOP_FIELD) == BISHOP_FIELD)
    adjustment += 4 * (10 - pawns);
  else if (key & BISHOP_FIELD)
    adjustment += 10 - pawns;
  if (key & ONE_ROOK) adjustment += 2 * endgame - pawns - 28;
  if (key & TWO_ROOKS) adjustment += 4 * (endgame - pawns) - 40;
  if ((key & QUEEN_UNIT) && (key & ONE_KNIGHT)) adjustment += 9;
  if (key & QUEEN_UNIT) {
    if (!(key & (ROOK_FIELD | MINOR_FIELDS))) adjustment += 6 * pawns - 50;
  } else if (!(key & (ROOK_FIELD | BISHOP_FIELD)) && (key & KNIGHT_FIELD)) {
    adjustment += 6 * (pawns - 10);
  }
  // Eleven pawns or more never stand on one side; such keys take the last bonus rather than read
  // past the list.
  return adjustment + pawnCountBonus[pawns < MOST_BONUS_PAWNS ? pawns : MOST_BONUS_PAWNS];
}

void SetStageWeights(bool queensOnBoard) {
  weights.knightProximityBonus = (pos.stage + 2) / 3;
  weights.bishopOutpostBonus = (pos.stage + 6) / 2;
  weights.kingFileWeight = 2 * pos.stage - 20;
  weights.kingEnemyFileWeight = pos.stage - 10;
  weights.middlegameWeight = 10 - pos.stage;
  weights.uncastledPenalty = queensOnBoard ? -40 / (pos.stage + 1) : -pos.stage;
  weights.kingSafetyWeight = pos.stage < 8 ? 4 * (10 - pos.stage) : 0;
}

}  // namespace

int StageOfWorth(int worth, int fullWorth) {
  if (worth > fullWorth) return 0;
  if (worth < BARE_WORTH) return 10;
  return (fullWorth - worth) / ((fullWorth - BARE_WORTH) / 10);
}

void BuildMaterialTables() {
  for (uint32_t key = 0; key < MATERIAL_KEYS; key++) {
    const KeyCounts n = CountsOf(key);
    materialTables.materialValue[key] = BaseWorth(n);
    materialTables.plainMaterial[key] = 100 * (n.pawns + 3 * n.knights + 3 * n.bishops + 5 * n.rooks + 9 * n.queens);
    materialTables.pieceCount[key] = n.knights + n.bishops + n.rooks + n.queens;
  }
  // In increasing key order: a key with pawns takes its endgame factor from the finished entry of
  // its pieces alone, a key without pawns from its own base worth.
  for (uint32_t key = 0; key < MATERIAL_KEYS; key++) {
    const int endgame = StageOfWorth(2 * materialTables.materialValue[key & PIECE_PART], STAGE_FULL_WORTH);
    materialTables.materialValue[key] += WorthAdjustment(key, endgame);
  }
}

void SetEvaluationWeights() {
  weights.exposedPawnPenalty = -12;
  weights.pawnAdvanceScale = 8;
  weights.isolatedAdvanceScale = 4;
  weights.pinBonus = 24;
  weights.discoveryBonus = 16;
  weights.defendedTargetPenalty = -8;
  weights.hangingPiecePenalty = -12;
  weights.threatPenalty = -18;
  weights.blockedCentrePawnPenalty = -15;
  weights.blockedWeakPawnPenalty = -5;
  weights.doubledPawnPenalty = -4;
  weights.rookHalfOpenFileBonus = 10;
  weights.rookOpenFileBonus = 4;
}

void UpdateStage() {
  const uint32_t white = pos.materialKey[WHITE];
  const uint32_t black = pos.materialKey[BLACK];
  const bool queensOnBoard = ((white | black) & QUEEN_FIELD) != 0;
  int newStage =
      StageOfWorth(materialTables.materialValue[white & PIECE_PART] + materialTables.materialValue[black & PIECE_PART],
                   STAGE_FULL_WORTH);
  // Without queens the game is further on than the pieces' worth says.
  if (newStage < 9 && !queensOnBoard) newStage += 2;
  if (newStage == pos.stage) return;
  pos.stage = newStage;
  SetStageWeights(queensOnBoard);
}
