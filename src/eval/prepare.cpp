#include "eval/prepare.h"

#include <algorithm>

#include "board/geometry.h"
#include "board/movestack.h"
#include "board/position.h"
#include "eval/attackmap.h"
#include "eval/material.h"

RootPreparation rootPreparation;

namespace {

// The source tables as white sees them: the first row is the eighth rank, the last the first.
using SourceTable = int[64];

const SourceTable KING_OPENING = {
    -3,  0,   -4,  -10, -10, -4,  0,   -4,  -4,  -4,  -8,  -12, -12, -8,  -4,  -4,  -22, -26, -24, -22, -22, -24,
    -26, -22, -16, -20, -24, -24, -24, -24, -20, -16, -16, -20, -24, -24, -24, -24, -20, -16, -22, -26, -24, -20,
    -20, -24, -26, -22, -4,  -4,  -8,  -12, -12, -8,  -4,  -4,  -4,  0,   -4,  -10, -10, -4,  0,   -4,
};

const SourceTable ROOK_SOURCE = {
    0,  1,  3, 5, 5, 3, 1,  0,  -6, 1,  3, 5, 5, 3, 1,  -6, -6, -3, 0, 0, 0, 0, -3, -6, -6,  -3, 0, 0, 0, 0, -3, -6,
    -6, -3, 0, 0, 0, 0, -3, -6, -6, -3, 0, 0, 0, 0, -3, -6, -6, 0,  0, 0, 0, 0, 0,  -6, -15, 0,  0, 0, 0, 0, 0,  -15,
};

const SourceTable QUEEN_SOURCE = {
    -15, -5, -3, -3, -3, -3, -5, -15, -8, 0,  0,  0,  0,   0,  0,  -8, -8, 0,  3,  3,   3, 3,
    0,   -8, -3, 0,  3,  6,  6,  3,   0,  -3, -3, 0,  3,   6,  6,  3,  0,  -3, -8, -6,  3, 3,
    3,   3,  0,  -8, -8, 0,  0,  0,   0,  0,  0,  -8, -15, -5, -3, -3, -3, -3, -5, -15,
};

const SourceTable KNIGHT_SOURCE = {
    -20, -16, 8,  10, 10, 8,  -16, -20, -14, 10, 30, 32, 32,  30, 10, -14, 8,  16, 24, 36,  36, 24,
    16,  8,   8,  20, 30, 38, 38,  30,  20,  8,  8,  20, 28,  32, 32, 28,  20, 8,  2,  16,  22, 28,
    28,  22,  16, 2,  4,  8,  16,  18,  18,  16, 8,  4,  -15, 4,  8,  10,  10, 8,  4,  -15,
};

const SourceTable BISHOP_SOURCE = {
    -10, 14, 14, 14, 14, 14, 14, -10, -14, 23, 19, 19, 19,  19, 26, -14, 16, 14, 25, 25,  25, 25,
    14,  24, 14, 14, 20, 32, 32, 20,  14,  14, 10, 14, 20,  24, 24, 20,  14, 10, 10, 14,  20, 20,
    20,  20, 14, 10, 0,  22, 14, 14,  14,  14, 22, 0,  -10, 4,  4,  4,   4,  4,  4,  -10,
};

const SourceTable PAWN_ADVANCE = {
    0,  0,  0, 0,  0,  0,  0,  0,  12, 16, 24, 32, 32, 24, 16, 12, 12, 16, 24, 32, 32, 24,
    16, 12, 8, 10, 14, 20, 20, 14, 10, 8,  6,  6,  12, 15, 15, 10, 6,  6,  6,  4,  4,  7,
    7,  4,  4, 6,  4,  4,  0,  0,  0,  4,  4,  4,  0,  0,  0,  0,  0,  0,  0,  0,
};

constexpr int E_FILE = 4;
// Pieces' worth of both sides above which the kings stay put; below it they grow active.
constexpr int KING_ACTIVITY_FULL_WORTH = 4000;

// Per side and piece code, the table that every piece of that kind gets for this search.
int pieceTable[2][7][64];

int WhiteValue(const SourceTable& table, int square) { return table[square ^ 56]; }

// The square whose white value a side reads: black's tables are white's mirrored top to bottom.
int MirrorFor(int side, int square) { return side == WHITE ? square : square ^ 56; }

int RelativeRow(int side, int square) { return side == WHITE ? RankOf(square) : 7 - RankOf(square); }

int KnightSource(int side, int square) {
  // Black's knights keep white's values on the edge squares of the third and sixth ranks.
  const bool edgeFile = FileOf(square) == 0 || FileOf(square) == 7;
  const bool keepsWhiteValue = side == BLACK && edgeFile && (RankOf(square) == 2 || RankOf(square) == 5);
  return WhiteValue(KNIGHT_SOURCE, keepsWhiteValue ? square : MirrorFor(side, square));
}

// Distance in files and ranks from the nearest edges: 0 in the corners, 6 in the centre.
int EndgameKingValue(int square) {
  const int file = FileOf(square);
  const int rank = RankOf(square);
  return 6 * (std::min(file, 7 - file) + std::min(rank, 7 - rank));
}

bool HoldsPawn(int square) { return pos.pieceAt[square] == PAWN; }

template <typename Visit>
void ForEachPiece(int side, Visit visit) {
  for (int slot = 0; slot < pos.slotCount[side]; slot++)
    if (pos.pieceSquare[side][slot] != CAPTURED_SQUARE) visit(slot, pos.pieceSquare[side][slot]);
}

void CopySourceTables() {
  for (int side = WHITE; side <= BLACK; side++)
    for (int square = 0; square < 64; square++) {
      const int mirrored = MirrorFor(side, square);
      pieceTable[side][ROOK][square] = WhiteValue(ROOK_SOURCE, mirrored);
      pieceTable[side][QUEEN][square] = WhiteValue(QUEEN_SOURCE, mirrored);
      pieceTable[side][KNIGHT][square] = KnightSource(side, square);
      pieceTable[side][BISHOP][square] = WhiteValue(BISHOP_SOURCE, mirrored);
      pieceTable[side][KING][square] =
          (EndgameKingValue(square) * pos.stage + WhiteValue(KING_OPENING, square) * (10 - pos.stage)) / 10;
    }
}

struct CastlingWing {
  int rookFile;
  int firstZoneFile, lastZoneFile;  // the king's squares after castling there
  int shieldFile;                   // the middle of the three pawns that cover it
};
const CastlingWing CASTLING_WINGS[2] = {{7, 5, 7, 6}, {0, 0, 3, 1}};

// While a side can still castle, the squares it would castle to lose what is missing of the pawn
// cover there; the loss fades to nothing as the game nears its end.
void AddCastlingZones(int side) {
  const int backRank = side == WHITE ? 0 : 56;
  const int forward = side == WHITE ? 8 : -8;
  if (pos.movedCount[backRank + E_FILE] != 0) return;
  for (const CastlingWing& wing : CASTLING_WINGS) {
    if (pos.movedCount[backRank + wing.rookFile] != 0) continue;
    const int shield = backRank + forward + wing.shieldFile;
    int missingCover = 0;
    if (!HoldsPawn(shield - 1)) missingCover += pos.stage - 10;
    if (!HoldsPawn(shield) && !HoldsPawn(shield + forward)) missingCover += 2 * pos.stage - 20;
    if (!HoldsPawn(shield + 1)) missingCover += pos.stage - 10;
    for (int file = wing.firstZoneFile; file <= wing.lastZoneFile; file++)
      pieceTable[side][KING][backRank + file] += missingCover;
  }
}

// Advance, shelter of the own king, and the storm on the enemy king's wing.
void FillPawnTable(int side) {
  const int kingSquare = pos.pieceSquare[side][0];
  const int kingFile = FileOf(kingSquare);
  const bool kingAtHome = pos.movedCount[side == WHITE ? E1 : E8] == 0;
  const int* ownFiles = pos.pawnsOnFile[side];
  for (int square = 0; square < 64; square++) {
    const int file = FileOf(square);
    const int row = RelativeRow(side, square);
    const bool supported = (file > 0 && ownFiles[file - 1] > 0) || (file < 7 && ownFiles[file + 1] > 0);
    const int scale = supported ? weights.pawnAdvanceScale : weights.isolatedAdvanceScale;
    const int advance = WhiteValue(PAWN_ADVANCE, side == WHITE ? square : 63 - square);
    int value = advance * scale * 4 / (32 - pos.stage);
    if (!kingAtHome) {
      const int distance = kingDistance[square][kingSquare];
      if (file != 3 && file != E_FILE && distance < 3) value += weights.middlegameWeight / (distance + 1);
    } else if (row < 3 && (file < 2 || file > 5)) {
      value += weights.middlegameWeight / 2;
    }
    if (rootPreparation.oppositeWings && ((kingFile < 4 && file > 4) || (kingFile > 3 && file < 3))) value += 4 * row;
    pieceTable[side][PAWN][square] = value;
  }
}

void AddKnightProximity(int side) {
  ForEachPiece(side ^ 1, [side](int, int pieceSquare) {
    for (int square = 0; square < 64; square++)
      if (kingDistance[square][pieceSquare] < 3) pieceTable[side][KNIGHT][square] += weights.knightProximityBonus;
  });
}

void SetSliderSquareBonus(int side) {
  const int enemyKing = pos.pieceSquare[side ^ 1][0];
  rootPreparation.sliderBonusSquares[side] = 0;
  for (int square = 0; square < 64; square++) {
    if (kingDistance[square][enemyKing] <= 1)
      rootPreparation.sliderSquareBonus[side][square] += weights.middlegameWeight;
    if (rootPreparation.sliderSquareBonus[side][square] != 0)
      rootPreparation.sliderBonusSquares[side] |= SquareBit(square);
  }
}

// Where a king should head for one pawn: a pawn that cannot run draws it to the pawn itself, a
// free one, five times as strongly, to the square two ahead of it.
struct PawnGoal {
  int square;
  int weight;
};

int PawnGoals(PawnGoal (&goals)[2 * SLOTS_PER_SIDE]) {
  int count = 0;
  for (int side : {WHITE, BLACK}) {
    const int forward = side == WHITE ? 8 : -8;
    ForEachPiece(side, [&](int, int pawn) {
      if (pos.pieceAt[pawn] != PAWN) return;
      bool stopped = false;
      for (int ahead = pawn + forward; !stopped && ahead >= 0 && ahead < 64; ahead += forward)
        stopped = AttackEntry(side ^ 1, ahead) > PAWN_ATTACK || HoldsPawn(ahead);
      // A pawn on the seventh rank aims at its promotion square; one on the last rank (only a
      // set-up position holds one) at its own square.
      const int relativeRow = RelativeRow(side, pawn);
      const int steps = relativeRow >= 6 ? 7 - relativeRow : 2;
      goals[count++] = stopped ? PawnGoal{pawn, 1} : PawnGoal{pawn + steps * forward, 5};
    });
  }
  return count;
}

void PullKingsTowardPawns() {
  PawnGoal goals[2 * SLOTS_PER_SIDE];
  const int goalCount = PawnGoals(goals);
  for (int square = 0; square < 64; square++) {
    int pull = 0;
    for (int i = 0; i < goalCount; i++) pull += goals[i].weight * manhattanDistance[square][goals[i].square];
    const int loss = pull * pos.kingActivityStage / 8;
    pieceTable[WHITE][KING][square] -= loss;
    pieceTable[BLACK][KING][square] -= loss;
  }
}

}  // namespace

void PrepareEvaluation() {
  BuildAttackMap(WHITE);
  BuildAttackMap(BLACK);
  UpdateStage();

  const int piecesWorth = materialTables.materialValue[pos.materialKey[WHITE] & PIECE_PART] +
                          materialTables.materialValue[pos.materialKey[BLACK] & PIECE_PART];
  pos.kingActivityStage = StageOfWorth(piecesWorth, KING_ACTIVITY_FULL_WORTH);

  const int whiteKingFile = FileOf(pos.pieceSquare[WHITE][0]);
  const int blackKingFile = FileOf(pos.pieceSquare[BLACK][0]);
  rootPreparation.oppositeWings =
      pos.stage < 5 && ((whiteKingFile < 3 && blackKingFile > 4) || (whiteKingFile > 4 && blackKingFile < 3));

  CopySourceTables();
  std::fill(&rootPreparation.sliderSquareBonus[0][0], &rootPreparation.sliderSquareBonus[0][0] + 2 * 64, 0);

  for (int side : {WHITE, BLACK}) {
    AddCastlingZones(side);
    FillPawnTable(side);
    AddKnightProximity(side);
    SetSliderSquareBonus(side);
  }
  PullKingsTowardPawns();

  for (int side : {WHITE, BLACK})
    ForEachPiece(side, [side](int slot, int square) {
      const int* table = pieceTable[side][pos.pieceAt[square]];
      std::copy(table, table + 64, searchBoard.pst[side][slot]);
    });
}

void ComputePieceSquareSums() {
  for (int side : {WHITE, BLACK}) {
    int sum = 0;
    ForEachPiece(side, [&sum, side](int slot, int square) { sum += searchBoard.pst[side][slot][square]; });
    pos.pieceSquareSum[side] = sum;
  }
}
