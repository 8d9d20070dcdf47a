#include "eval/evaluate.h"

#include "base/options.h"
#include "board/attack.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "board/position.h"
#include "eval/attackmap.h"
#include "eval/evalcache.h"
#include "eval/material.h"
#include "eval/pieceterms.h"
#include "platform/platform.h"
#include "tablebase/tablebase.h"

namespace {

constexpr int OPPOSITE_BISHOPS_DISCOUNT = 60;
constexpr int ROOK_WORTH = 579;         // at most this much in pieces counts as little material
constexpr int ROOT_SCORE_MARGIN = 350;  // lazy beyond this distance from the root score
constexpr int SIDE_TO_MOVE_BONUS = 17;
constexpr int BARE_KING_PENALTY = 200;
constexpr int PAWN_RACE_PENALTY = 150;

// A key of 4096 or more has a fourth queen (or carries from more promotions) and lies outside the
// tables: it is looked up as the fullest army of pieces the tables know, with its own pawns.
inline int MaterialIndex(uint32_t key) {
  return key < uint32_t(MATERIAL_KEYS) ? int(key) : int(PIECE_PART | (key & PAWN_FIELD));
}

inline bool IsLoneMinor(uint32_t key) { return key == ONE_KNIGHT || key == DARK_BISHOP || key == LIGHT_BISHOP; }

inline bool CanTakeKing(int side) { return IsAttacked(pos.pieceSquare[side ^ 1][0], side); }

// The piece-list slot of the piece that moved last, when it gives check.
inline void NoteChecker(int side, int ply, int inCheck) {
  searchBoard.checkerAt[ply] = inCheck ? pos.slotAt[ArrivalSquare(pos.gameHistory[pos.gamePly].move, side ^ 1)] : 0;
}

inline void TestCheck(int side, int ply, int& inCheck) {
  inCheck = IsAttacked(pos.pieceSquare[side][0], side ^ 1);
  NoteChecker(side, ply, inCheck);
}

int MenOnBoard() {
  int men = 2;
  for (int side = WHITE; side <= BLACK; side++)
    for (int slot = 1; slot < pos.slotCount[side]; slot++) men += pos.pieceSquare[side][slot] != CAPTURED_SQUARE;
  return men;
}

// Near the root, or right after a capture or promotion inside the nominal depth. Inline, as are
// the full and the quick score below, in both of their callers, Evaluate and HandWrittenScore:
// they run at every node.
[[gnu::always_inline]] inline bool ProbesTablebases(int ply) {
  if (options.tablebasePieces == 0 || !options.useNalimov) return false;
  if (PawnsOf(pos.materialKey[WHITE]) + PawnsOf(pos.materialKey[BLACK]) > 3) return false;
  if (ply >= 3 && (ply >= progress.iterationDepth || pos.gameHistory[pos.gamePly].move < FIRST_LOUD_MOVE)) return false;
  return MenOnBoard() <= options.tablebasePieces;
}

// Whether two of these passers, each within reach of the enemy king, stand more than two files
// apart: the king cannot catch both.
bool PassersTooFarApart(const int* catchable) {
  int first = -1;
  int last = -1;
  for (int file = 0; file < 8; file++)
    if (catchable[file] != 0) {
      if (first < 0) first = file;
      last = file;
    }
  return first >= 0 && last - first > 2;
}

// The wing bonus needs two neighbouring files that the enemy has left; mostly there are none.
bool HasTwoNeighbouringPawnlessFiles(int side) {
  SquareSet files = pos.kindSquares[side][PAWN];
  files |= files >> 32;
  files |= files >> 16;
  files |= files >> 8;
  const int pawnless = int(~files & 0xFF);
  return (pawnless & (pawnless >> 1)) != 0;
}

// A run of own pawns from the edge (step +1: the a-file, -1: the h-file) against files the enemy
// has left, with few enemy pawns behind.
int WingBonus(const int* ownFiles, const int* enemyFiles, int step) {
  const int edge = step > 0 ? 0 : 7;
  int enemyBehind = 0;
  int bonus = 0;
  for (int run = 0; run < 6; run++) {
    const int file = edge + run * step;
    if (ownFiles[file] == 0) break;
    if (enemyFiles[file] == 0 && enemyFiles[file + step] == 0) {
      for (int behind = edge; behind != file; behind += step) enemyBehind += enemyFiles[behind];
      if (enemyBehind < run + 1) bonus += 2 * pos.stage;
    }
  }
  return bonus;
}

// Fixed or weak pawns on the shade of a single bishop hamper it.
int BishopPawnColours(int side) {
  const int* count = evaluation.fullEvaluation.pawnColourCount[side];
  switch (pos.materialKey[side] & BISHOP_FIELD) {
    case LIGHT_BISHOP: return (count[1] - count[0]) * pos.stage;
    case DARK_BISHOP: return (count[0] - count[1]) * pos.stage;
    default: return 0;
  }
}

// By own pawns minus enemy pawns, from -8 to 8.
const int pawnCountDifference[17] = {160, 160, 160, 70, 70, 50, 30, 0, 0, 0, -30, -50, -70, -70, -160, -160, -160};

int PawnCountDifference(int side) {
  const int difference = PawnsOf(pos.materialKey[side]) - PawnsOf(pos.materialKey[side ^ 1]);
  if (difference < -8 || difference > 8) {
    if (context.isMaster) WriteStandardOutput("Pawn broken\n", 12);
    return 0;
  }
  return pawnCountDifference[difference + 8];
}

// Bare kings, a winning side without pawns, and rook against minor piece.
int EndgameRules(int side, int score) {
  const int opponent = side ^ 1;
  const uint32_t ownKey = pos.materialKey[side];
  const uint32_t enemyKey = pos.materialKey[opponent];
  if (ownKey == 0 && materialTables.materialValue[MaterialIndex(enemyKey)] > ROOK_WORTH) score -= BARE_KING_PENALTY;
  if (enemyKey == 0 && materialTables.materialValue[MaterialIndex(ownKey)] > ROOK_WORTH) score += BARE_KING_PENALTY;

  if (score > 0 && PawnsOf(ownKey) == 0) {
    if (PawnsOf(enemyKey) != 0) score -= materialTables.materialValue[enemyKey & PAWN_FIELD] / 2;
    if (score > 0 && IsLoneMinor(ownKey)) return 0;
    if (ownKey == TWO_KNIGHTS) return 30 - searchBoard.pst[opponent][0][pos.pieceSquare[opponent][0]];
  }
  if (score < 0 && PawnsOf(enemyKey) == 0) {
    if (PawnsOf(ownKey) != 0) score += materialTables.materialValue[ownKey & PAWN_FIELD] / 2;
    if (score < 0 && IsLoneMinor(enemyKey)) return 0;
    if (enemyKey == TWO_KNIGHTS) return searchBoard.pst[side][0][pos.pieceSquare[side][0]] - 30;
  }

  if ((ownKey == ONE_ROOK && IsLoneMinor(enemyKey)) || (enemyKey == ONE_ROOK && IsLoneMinor(ownKey))) score /= 2;
  return score;
}

// Part by part: cleared whole, the record goes to a string instruction that is slow to start.
void ClearFullEvaluation() {
  FullEvaluationRecord& record = evaluation.fullEvaluation;
  record.terms[WHITE] = SideTerms{};
  record.terms[BLACK] = SideTerms{};
  for (int side = WHITE; side <= BLACK; side++) {
    record.threatCount[side] = 0;
    record.pawnColourCount[side][0] = record.pawnColourCount[side][1] = 0;
    for (int& passer : record.catchablePassers[side]) passer = 0;
    record.sideScore[side] = 0;
  }
  record.balance = 0;
}

// Both attack maps are built.
[[gnu::always_inline]] inline int FullEvaluation(int side, int quickScore) {
  UpdateStage();
  ClearFullEvaluation();
  BeginEvaluation();
  ScorePieces(WHITE, side);
  ScorePieces(BLACK, side);

  SideTerms* terms = evaluation.fullEvaluation.terms;
  if (PiecesOf(pos.materialKey[WHITE]) == 0 && PiecesOf(pos.materialKey[BLACK]) == 0) {
    if (PassersTooFarApart(evaluation.fullEvaluation.catchablePassers[BLACK]))
      terms[WHITE].pawnRace = -PAWN_RACE_PENALTY;
    if (PassersTooFarApart(evaluation.fullEvaluation.catchablePassers[WHITE]))
      terms[BLACK].pawnRace = -PAWN_RACE_PENALTY;
  }
  const int* whiteFiles = pos.pawnsOnFile[WHITE];
  const int* blackFiles = pos.pawnsOnFile[BLACK];
  if (HasTwoNeighbouringPawnlessFiles(BLACK))
    terms[WHITE].pawnWings = WingBonus(whiteFiles, blackFiles, 1) + WingBonus(whiteFiles, blackFiles, -1);
  if (HasTwoNeighbouringPawnlessFiles(WHITE))
    terms[BLACK].pawnWings = WingBonus(blackFiles, whiteFiles, 1) + WingBonus(blackFiles, whiteFiles, -1);
  if (pos.stage > 0) {
    terms[WHITE].bishopPawnColours = BishopPawnColours(WHITE);
    terms[BLACK].bishopPawnColours = BishopPawnColours(BLACK);
  }
  terms[side].pawnCountDifference = PawnCountDifference(side);

  for (int scoredSide = WHITE; scoredSide <= BLACK; scoredSide++) {
    SideTerms& own = terms[scoredSide];
    own.threats = weights.threatPenalty * evaluation.fullEvaluation.threatCount[scoredSide];
    evaluation.fullEvaluation.sideScore[scoredSide] = own.main + own.mobility / 2 + own.connectedRooks + own.pawnRace +
                                                      own.pawnWings + own.bishopPawnColours + own.pawnCountDifference +
                                                      own.threats;
  }
  const int balance = quickScore + evaluation.fullEvaluation.sideScore[side] -
                      evaluation.fullEvaluation.sideScore[side ^ 1] + SIDE_TO_MOVE_BONUS;
  evaluation.fullEvaluation.balance = balance;
  return EndgameRules(side, balance);
}

}  // namespace

int FullEvaluationReasons(int side, int quickScore) {
  int reasons = 0;
  if (materialTables.materialValue[pos.materialKey[WHITE] & PIECE_PART] <= ROOK_WORTH ||
      materialTables.materialValue[pos.materialKey[BLACK] & PIECE_PART] <= ROOK_WORTH)
    reasons |= LITTLE_MATERIAL;
  const int reference = side == pos.rootSide ? progress.rootScore : -progress.rootScore;
  if (quickScore > reference - ROOT_SCORE_MARGIN && quickScore < reference + ROOT_SCORE_MARGIN)
    reasons |= NEAR_ROOT_SCORE;
  if (progress.rootFirst) reasons |= FIRST_ROOT_MOVE;
  if (progress.iterationDepth < 3) reasons |= EARLY_ITERATION;
  return reasons;
}

namespace {

int PlainMaterial(int side) {
  return materialTables.plainMaterial[MaterialIndex(pos.materialKey[side])] -
         materialTables.plainMaterial[MaterialIndex(pos.materialKey[side ^ 1])];
}

// The full evaluation once the side's own map has shown that it cannot take the enemy king: the
// opponent's map, which shows the check, then the terms, kept in the cache.
[[gnu::always_inline]] inline int CompleteFullEvaluation(int side, int quickScore, EvalCacheEntry& cached,
                                                         int& inCheck) {
  BuildAttackMap(side ^ 1);
  inCheck = int((AttackedByAny(side ^ 1) >> pos.pieceSquare[side][0]) & 1);
  const int score = FullEvaluation(side, quickScore);
  cached.lock = pos.hashKey.lock;
  cached.score = score;
  cached.inCheck = inCheck;
  return score;
}

// Material and piece-square score for `side`, with the opposite-bishops discount.
[[gnu::always_inline]] inline int QuickScoreOf(int side) {
  const int opponent = side ^ 1;
  const uint32_t ownKey = pos.materialKey[side];
  const uint32_t enemyKey = pos.materialKey[opponent];
  const int own = MaterialIndex(ownKey);
  const int enemy = MaterialIndex(enemyKey);
  int score = 50 * (materialTables.pieceCount[own] - materialTables.pieceCount[enemy]) +
              materialTables.materialValue[own] - materialTables.materialValue[enemy] + pos.pieceSquareSum[side] -
              pos.pieceSquareSum[opponent];
  const uint32_t ownPieces = PiecesOf(ownKey);
  const uint32_t enemyPieces = PiecesOf(enemyKey);
  if (pos.stage > 9 && ((ownPieces == DARK_BISHOP && enemyPieces == LIGHT_BISHOP) ||
                        (ownPieces == LIGHT_BISHOP && enemyPieces == DARK_BISHOP))) {
    if (score > OPPOSITE_BISHOPS_DISCOUNT)
      score -= OPPOSITE_BISHOPS_DISCOUNT;
    else if (score < -OPPOSITE_BISHOPS_DISCOUNT)
      score += OPPOSITE_BISHOPS_DISCOUNT;
    else
      score /= 2;
  }
  return score;
}

}  // namespace

int Evaluate(int side, int ply, int& inCheck) {
  const int opponent = side ^ 1;
  evaluation.tablebaseHit = 0;

  if (ProbesTablebases(ply)) {
    if (CanTakeKing(side)) return ILLEGAL_SCORE;
    const int value = ProbeTablebase(side, searchBoard.epSquare[ply - 1]);
    if (value != TABLEBASE_NO_VALUE) {
      evaluation.tablebaseHit = 1;
      TestCheck(side, ply, inCheck);
      return TablebaseScoreAtPly(value, ply);
    }
  }

  if (options.materialOnly) {
    if (CanTakeKing(side)) return ILLEGAL_SCORE;
    TestCheck(side, ply, inCheck);
    return PlainMaterial(side);
  }

  // Another process may be writing the entry: the lock word is all that vouches for the rest.
  EvalCacheEntry& cached = EvalCacheSlot(side);
  if (cached.lock == pos.hashKey.lock) {
    const int score = cached.score;
    if (score == ILLEGAL_SCORE) return score;
    inCheck = cached.inCheck;
    NoteChecker(side, ply, inCheck);
    return score;
  }

  // Only a position the cache does not know needs the quick score.
  const int quickScore = QuickScoreOf(side);
  if (FullEvaluationReasons(side, quickScore) == 0) {
    if (CanTakeKing(side)) return ILLEGAL_SCORE;
    TestCheck(side, ply, inCheck);
    return quickScore;
  }

  BuildAttackMap(side);
  if ((AttackedByAny(side) >> pos.pieceSquare[opponent][0]) & 1) return ILLEGAL_SCORE;
  const int score = CompleteFullEvaluation(side, quickScore, cached, inCheck);
  NoteChecker(side, ply, inCheck);
  return score;
}

int QuickScore(int side) { return QuickScoreOf(side); }

int HandWrittenScore(int side) {
  if (options.materialOnly) return PlainMaterial(side);
  EvalCacheEntry& cached = EvalCacheSlot(side);
  if (cached.lock == pos.hashKey.lock) return cached.score;
  const int quickScore = QuickScoreOf(side);
  if (FullEvaluationReasons(side, quickScore) == 0) return quickScore;
  BuildAttackMap(side);
  int inCheck;
  return CompleteFullEvaluation(side, quickScore, cached, inCheck);
}

int TablebaseNodeScore(int side, int ply) {
  if (!ProbesTablebases(ply)) return NO_TABLEBASE_SCORE;
  const int value = ProbeTablebase(side, searchBoard.epSquare[ply - 1]);
  return value != TABLEBASE_NO_VALUE ? TablebaseScoreAtPly(value, ply) : NO_TABLEBASE_SCORE;
}
