#include "eval/pieceterms.h"

#include <bit>

#include "board/geometry.h"
#include "board/position.h"
#include "eval/attackmap.h"
#include "eval/evalstate.h"
#include "eval/material.h"
#include "eval/prepare.h"

namespace {

// By side and square: the squares in front of it on its file, up to the last rank.
struct FileFronts {
  SquareSet ahead[2][64];
};
constexpr FileFronts BuildFileFronts() {
  FileFronts fronts{};
  for (int square = 0; square < 64; square++) {
    const SquareSet file = FILE_A_SQUARES << FileOf(square);
    fronts.ahead[WHITE][square] = file & ~(SquareBit(square) | (SquareBit(square) - 1));
    fronts.ahead[BLACK][square] = file & (SquareBit(square) - 1);
  }
  return fronts;
}
constexpr FileFronts fileFronts = BuildFileFronts();

// By side: its first seven ranks, and its first six.
constexpr SquareSet UP_TO_SEVENTH_RANK[2] = {0x00FFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF00};
constexpr SquareSet UP_TO_SIXTH_RANK[2] = {0x0000FFFFFFFFFFFF, 0xFFFFFFFFFFFF0000};

// The pawns and kings of both sides, at which the slider walks stop; taken once per full evaluation.
SquareSet walkStoppers;

// The side whose pieces are being scored and the views of the board its terms read: first those
// that stay the same for the side, then those of the position.
struct ScoredSide {
  int own;
  int enemy;
  int forward;                      // toward the enemy side: +8 for white, -8 for black
  int rowFlip;                      // 0 for white, 7 for black: a row XOR this is the relative row
  const SquareSet* ownAttacksBy;    // by piece code
  const SquareSet* enemyAttacksBy;  // by piece code
  const int* ownFiles;
  const int* enemyFiles;
  const SquareSet* fileAhead;  // by square: the squares in front of it on its file
  SideTerms* terms;
  int ownKing;
  int enemyKing;
  uint32_t enemyKey;
  SquareSet pawnsBeforeLastRank;  // of either colour: the pawns that make a pawn behind them no passer
  SquareSet enemyPawnGuards;      // the squares enemy pawns attack, short of the seventh rank
  SquareSet ownAttacks;           // the squares any own piece attacks
  SquareSet enemyAttacks;         // the squares any enemy piece attacks
};
// By side: the views that stay the same, copied whole rather than made field by field.
constexpr ScoredSide FIXED_VIEWS[2] = {
    {WHITE, BLACK, 8, 0, evaluation.attackedBy[WHITE], evaluation.attackedBy[BLACK], pos.pawnsOnFile[WHITE],
     pos.pawnsOnFile[BLACK], fileFronts.ahead[WHITE], &evaluation.fullEvaluation.terms[WHITE], 0, 0, 0, 0, 0, 0, 0},
    {BLACK, WHITE, -8, 7, evaluation.attackedBy[BLACK], evaluation.attackedBy[WHITE], pos.pawnsOnFile[BLACK],
     pos.pawnsOnFile[WHITE], fileFronts.ahead[BLACK], &evaluation.fullEvaluation.terms[BLACK], 0, 0, 0, 0, 0, 0, 0}};
ScoredSide scored;

inline int RelativeRow(int square) { return RankOf(square) ^ scored.rowFlip; }

// Whether `square`, walked forward, is still on the board at or before relative row `lastRow`.
inline bool UpToRow(int square, int lastRow) {
  return scored.own == WHITE ? square < 8 * (lastRow + 1) : square >= 8 * (7 - lastRow);
}

// Only a set-up position has a pawn on its last rank; its own square stands in for the square in
// front, which is off the board.
inline int StopSquare(int pawn) { return RelativeRow(pawn) == 7 ? pawn : pawn + scored.forward; }

inline bool IsEmpty(int square) { return pos.colourAt[square] == NO_COLOUR; }
inline bool HoldsPawn(int square) { return pos.pieceAt[square] == PAWN; }
inline bool HoldsOwnPawn(int square) { return HoldsPawn(square) && pos.colourAt[square] == scored.own; }
inline bool In(SquareSet squares, int square) { return (squares >> square) & 1; }

// Whether an enemy pawn attacks a square of `squares` short of the seventh rank.
inline bool EnemyPawnGuards(SquareSet squares) { return (squares & scored.enemyPawnGuards) != 0; }
inline SquareSet AheadOnFile(int square) { return scored.fileAhead[square]; }

// No target that the enemy leaves unattacked, and none that holds an enemy piece worth as much.
bool IsTrapped(int square) {
  const int piece = pos.pieceAt[square];
  const SquareSet targets = evaluation.targetsFrom[square] & ~pos.sideSquares[scored.own];
  SquareSet escapes = ~scored.enemyAttacks;
  for (int kind = piece; kind <= KING; kind++) escapes |= pos.kindSquares[scored.enemy][kind];
  return (targets & escapes) == 0;
}

struct SliderReach {
  int value;
  int emptySquares;
};

// A pin of the first piece met on a ray against the second, or a discovered attack by moving the
// first away; the second is an enemy piece worth more than the slider or one the enemy leaves
// undefended.
void PinOrDiscovery(int first, SliderReach& reach) {
  if (pos.colourAt[first] == scored.enemy) {
    reach.value += weights.pinBonus;
    // Our entry there beats the flag of the pinned piece and one attacker: a cheaper piece attacks
    // it, or two pieces with one of its kind.
    const int pinned = pos.pieceAt[first];
    const SquareSet beaten = evaluation.attackedUpTo[scored.own][pinned - 1] |
                             (scored.ownAttacksBy[pinned] & evaluation.attackedTwice[scored.own]);
    if (!In(scored.enemyAttacks, first) || In(beaten, first)) evaluation.fullEvaluation.threatCount[scored.enemy] += 1;
  } else {
    reach.value += weights.discoveryBonus;
  }
}

// The square bonuses along a bishop's or rook's lines, pins and discovered attacks through the first
// piece met, and the empty squares reached. A line ends at its first piece when that is a pawn or a
// king; past any other it goes on to the next piece. The lines at once: the targets with those
// first pieces lifted off the board reach on to the second pieces. `slider` is BISHOP or ROOK.
template <int slider>
SliderReach SliderWalk(int from) {
  const SquareSet occupied = OccupiedSquares();
  auto targets = [from](SquareSet pieces) {
    return slider == BISHOP ? BishopTargets(from, pieces) : RookTargets(from, pieces);
  };
  const SquareSet nearTargets = evaluation.targetsFrom[from];
  const SquareSet passedThrough = nearTargets & occupied & ~walkStoppers;
  // With nothing passed through the far targets are none: no test, which would often guess wrong.
  const SquareSet farTargets = targets(occupied ^ passedThrough) & ~nearTargets;
  const SquareSet reached = nearTargets | farTargets;

  SliderReach reach{0, std::popcount(reached & ~occupied)};
  const int* bonus = rootPreparation.sliderSquareBonus[scored.own];
  ForEachSquare(reached & rootPreparation.sliderBonusSquares[scored.own],
                [&](int square) { reach.value += bonus[square]; });
  const SquareSet enemies = farTargets & pos.sideSquares[scored.enemy];
  if (enemies == 0) return reach;
  const SquareSet* enemyPieces = pos.kindSquares[scored.enemy];
  SquareSet cheaperOrAlike = enemyPieces[PAWN];
  for (int kind = KNIGHT; kind <= slider; kind++) cheaperOrAlike |= enemyPieces[kind];
  // Behind a single piece passed through, every second piece stands behind that one.
  const bool passedOne = (passedThrough & (passedThrough - 1)) == 0;
  ForEachSquare(enemies & ~(cheaperOrAlike & scored.enemyAttacks), [&](int second) {
    const SquareSet first = passedOne ? passedThrough : SquaresBetween(from, second) & passedThrough;
    PinOrDiscovery(std::countr_zero(first), reach);
  });
  return reach;
}

// By relative row.
const int freePasser[8] = {0, 50, 60, 80, 120, 200, 400, 800};
const int pawnEndingPasser[8] = {0, 160, 180, 220, 300, 460, 620, 900};
const int stoppablePasser[8] = {0, 20, 30, 45, 60, 99, 130, 800};
const int controlledPasser[8] = {0, 5, 10, 15, 35, 70, 129, 800};

int PassedPawn(int square, int sideToMove) {
  const int row = RelativeRow(square);
  const int scale = pos.stage / 3 + 4;
  const int stop = StopSquare(square);
  const int ownKing = scored.ownKing;
  const int enemyKing = scored.enemyKing;

  if (EnemyPawnGuards(AheadOnFile(square)))
    return controlledPasser[row] * scale / 8 - kingDistance[square][ownKing] + kingDistance[square][enemyKing];

  const bool enemyToMove = sideToMove == scored.enemy;
  bool blocked = In(scored.enemyAttacks, square) && enemyToMove;
  // The square rule, with a tempo for the king when its side moves.
  const int reachRow = enemyToMove ? row - 1 : row;
  const bool catchable = RelativeRow(enemyKing) >= reachRow && kingDistance[square][enemyKing] < 8 - reachRow;
  if (!blocked && catchable) evaluation.fullEvaluation.catchablePassers[scored.own][FileOf(square)] = square;
  if (In(scored.enemyAttacksBy[ROOK], square)) blocked = true;

  if (!catchable && !blocked) {
    for (int ahead = stop; UpToRow(ahead, 7); ahead += scored.forward) {
      const bool outgunned = AttackEntry(scored.enemy, ahead) > AttackEntry(scored.own, ahead) &&
                             !In(scored.ownAttacksBy[ROOK], ahead - scored.forward);
      if (outgunned || (pos.colourAt[ahead] == scored.enemy && pos.pieceAt[ahead] != QUEEN)) {
        blocked = true;
        break;
      }
    }
    if (!blocked) return PiecesOf(scored.enemyKey) ? freePasser[row] * scale / 8 : pawnEndingPasser[row];
  }

  int value = In(scored.ownAttacksBy[PAWN], square) ? 19 : 0;
  if (catchable)
    value += 4 * kingDistance[square][enemyKing];
  else
    value += (scale - kingDistance[stop][ownKing] + 8) * kingDistance[stop][enemyKing];
  return value + stoppablePasser[row] * scale / 8;
}

// By file.
const int isolatedPawnPenalty[8] = {-8, -10, -12, -14, -14, -12, -10, -8};
// By the number of enemy attackers: up to 16, as many as a side's pieces.
const int weakPawnPenalty[17] = {-11, -18, -26, -32, -45, -56, -56, -56, -56, -56, -56, -56, -56, -56, -56, -56, -56};
constexpr int PASSER_CAP = 1000;

constexpr SquareSet CENTRE_SQUARES = SquareBit(27) | SquareBit(28) | SquareBit(35) | SquareBit(36);  // d4 e4 d5 e5
constexpr SquareSet DARK_SQUARES = 0xAA55AA55AA55AA55;                                               // a1 is dark
constexpr SquareSet LAST_RANK[2] = {0xFF00000000000000, 0x00000000000000FF};
// By side: its d- and e-pawns' starting squares.
constexpr SquareSet CENTRE_PAWN_HOMES[2] = {SquareBit(11) | SquareBit(12), SquareBit(51) | SquareBit(52)};

inline SquareSet FillUp(SquareSet squares) {
  squares |= squares << 8;
  squares |= squares << 16;
  return squares | squares << 32;
}
inline SquareSet FillDown(SquareSet squares) {
  squares |= squares >> 8;
  squares |= squares >> 16;
  return squares | squares >> 32;
}
// Each side's pawns filled up and down their files; taken once per full evaluation.
struct PawnFills {
  SquareSet up;
  SquareSet down;
};
PawnFills pawnFills[2];

// The whole files of a side's pawns.
inline SquareSet PawnFiles(int side) { return pawnFills[side].up | pawnFills[side].down; }

// The squares whose stop square lies in the set; a pawn on its last rank is its own stop.
inline SquareSet StopsIn(SquareSet stops) {
  const SquareSet lastRank = LAST_RANK[scored.own];
  return (scored.own == WHITE ? stops >> 8 : stops << 8) | (stops & lastRank);
}

inline int Count(SquareSet squares) { return std::popcount(squares); }

// The pawn terms of all the side's pawns at once, from the pawns' square sets and the squares the
// pawns attack; passers and weak pawns one by one, the passers in ascending square order.
void PawnTerms(int sideToMove) {
  int& main = scored.terms->main;
  const SquareSet pawns = pos.kindSquares[scored.own][PAWN];
  if (pawns == 0) return;
  const SquareSet enemyPawns = pos.kindSquares[scored.enemy][PAWN];
  const SquareSet ownPawnAttacks = evaluation.attackedBy[scored.own][PAWN];
  const SquareSet enemyPawnAttacks = evaluation.attackedBy[scored.enemy][PAWN];

  // No pawn of either colour in front of it, short of the last rank.
  const SquareSet blockers = scored.pawnsBeforeLastRank;
  const SquareSet passers = pawns & ~(scored.own == WHITE ? FillDown(blockers >> 8) : FillUp(blockers << 8));
  ForEachSquare(passers, [&](int square) {
    const int passer = PassedPawn(square, sideToMove);
    main += passer < PASSER_CAP ? passer : PASSER_CAP;
  });

  const int centre = Count(pawns & CENTRE_SQUARES);
  main += centre * (pos.stage < 4 ? weights.middlegameWeight + 5 : weights.middlegameWeight);

  const SquareSet ownFiles = PawnFiles(scored.own);
  const SquareSet enemyFreeFiles = ~PawnFiles(scored.enemy);
  const SquareSet isolated = pawns & ~(((ownFiles & ~FILE_A_SQUARES) >> 1) | ((ownFiles & ~FILE_H_SQUARES) << 1));
  if (isolated != 0) {
    constexpr SquareSet EDGE_FILES = FILE_A_SQUARES | FILE_H_SQUARES;
    constexpr SquareSet KNIGHT_FILES = (FILE_A_SQUARES << 1) | (FILE_A_SQUARES << 6);
    constexpr SquareSet BISHOP_FILES = (FILE_A_SQUARES << 2) | (FILE_A_SQUARES << 5);
    constexpr SquareSet CENTRE_FILES = (FILE_A_SQUARES << 3) | (FILE_A_SQUARES << 4);
    main += isolatedPawnPenalty[0] * Count(isolated & EDGE_FILES) +
            isolatedPawnPenalty[1] * Count(isolated & KNIGHT_FILES) +
            isolatedPawnPenalty[2] * Count(isolated & BISHOP_FILES) +
            isolatedPawnPenalty[3] * Count(isolated & CENTRE_FILES);
    if (scored.enemyKey & ROOK_FIELD) main += weights.exposedPawnPenalty * Count(isolated & enemyFreeFiles);
  }
  // Another own pawn above or below on the file.
  const PawnFills& fills = pawnFills[scored.own];
  main += weights.doubledPawnPenalty * Count(pawns & ((fills.up << 8) | (fills.down >> 8)));

  const SquareSet occupied = OccupiedSquares();
  const SquareSet blockedStops = StopsIn(occupied);
  if (pos.stage < 3)
    main += weights.blockedCentrePawnPenalty * Count(pawns & CENTRE_PAWN_HOMES[scored.own] & blockedStops);

  // Weak: no own pawn defends it or its stop square, and an enemy pawn attacks the stop square.
  int* colourCount = evaluation.fullEvaluation.pawnColourCount[scored.own];
  const SquareSet weak = pawns & ~ownPawnAttacks & StopsIn(~ownPawnAttacks & enemyPawnAttacks);
  if (weak != 0) {
    ForEachSquare(weak, [&](int square) { main += weakPawnPenalty[AttackerCount(scored.enemy, square)]; });
    main += weights.exposedPawnPenalty * Count(weak & enemyFreeFiles) +
            weights.blockedWeakPawnPenalty * Count(weak & blockedStops);
    colourCount[1] += Count(weak & DARK_SQUARES);
    colourCount[0] += Count(weak & ~DARK_SQUARES);
  }
  const SquareSet fixed = pawns & StopsIn(pawns | enemyPawns);
  colourCount[1] += Count(fixed & DARK_SQUARES);
  colourCount[0] += Count(fixed & ~DARK_SQUARES);
}

void KnightTerm(int square) {
  int& main = scored.terms->main;
  main += -4 * kingDistance[square][scored.enemyKing];
  const int weight = weights.middlegameWeight;
  if (weight != 0 && !EnemyPawnGuards(SquareBit(square) | AheadOnFile(square))) {
    main += weight;
    if (In(scored.ownAttacksBy[PAWN], square)) {
      main += weight;
      const int file = FileOf(square);
      const int behind = square - scored.forward;
      if (file != 0 && file != 7 && HoldsOwnPawn(behind - 1) && HoldsOwnPawn(behind + 1)) main += 2 * weight;
    }
  }
}

// By empty squares reached.
const int bishopMobility[25] = {-6, -3, 0,  2,  4,  7,  10, 12, 13, 14, 15, 17, 18,
                                19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};

// A bishop on the square next to the corner, shut in by a pawn on the square that would free it.
struct ShutInBishop {
  int bishop, exit, behindExit;
};
constexpr ShutInBishop shutInBishops[2][2] = {{{48, 41, 49}, {55, 46, 54}},  // white: a7 (b6, b7), h7 (g6, g7)
                                              {{8, 17, 9}, {15, 22, 14}}};   // black: a2 (b3, b2), h2 (g3, g2)
constexpr int SHUT_IN_BISHOP_PENALTY = -130;

// A fianchettoed bishop whose long diagonal is closed by its own pawn and a pawn in front of it.
struct ClosedDiagonal {
  int bishop, ownPawn, blocker, mobility;
};
constexpr ClosedDiagonal closedDiagonals[2][2] = {
    {{9, 27, 35, -4}, {14, 28, 36, -7}},    // white: b2 (d4, d5), g2 (e4, e5)
    {{49, 35, 27, -4}, {54, 36, 28, -7}}};  // black: b7 (d5, d4), g7 (e5, e4)

// By side: the squares where a bishop may be shut in or have its diagonal closed.
constexpr SquareSet PatternSquares(int side) {
  SquareSet squares = 0;
  for (const ShutInBishop& pattern : shutInBishops[side]) squares |= SquareBit(pattern.bishop);
  for (const ClosedDiagonal& pattern : closedDiagonals[side]) squares |= SquareBit(pattern.bishop);
  return squares;
}
constexpr SquareSet BISHOP_PATTERN_SQUARES[2] = {PatternSquares(WHITE), PatternSquares(BLACK)};

void BishopTerm(int square) {
  SideTerms& terms = *scored.terms;
  const SliderReach reach = SliderWalk<BISHOP>(square);
  terms.main += reach.value;
  terms.mobility += bishopMobility[reach.emptySquares];
  if (!EnemyPawnGuards(SquareBit(square) | AheadOnFile(square))) {
    terms.main += weights.bishopOutpostBonus;
    if (In(scored.ownAttacksBy[PAWN], square)) terms.main += weights.bishopOutpostBonus;
  }

  if (!In(BISHOP_PATTERN_SQUARES[scored.own], square)) return;
  for (const ShutInBishop& pattern : shutInBishops[scored.own])
    if (square == pattern.bishop && In(scored.enemyAttacks, pattern.exit) &&
        (HoldsPawn(pattern.exit) || (IsEmpty(pattern.exit) && HoldsPawn(pattern.behindExit))))
      terms.main += SHUT_IN_BISHOP_PENALTY;
  for (const ClosedDiagonal& pattern : closedDiagonals[scored.own])
    if (square == pattern.bishop && HoldsOwnPawn(pattern.ownPawn) && HoldsPawn(pattern.blocker))
      terms.mobility += pattern.mobility;
}

// By empty squares reached.
const int rookMobility[26] = {0,  2,  4,  6,  8,  10, 11, 12, 13, 14, 15, 16, 17,
                              18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};

void RookTerm(int square) {
  SideTerms& terms = *scored.terms;
  const SliderReach reach = SliderWalk<ROOK>(square);
  terms.main += reach.value + 4 * pos.stage;
  terms.mobility += rookMobility[reach.emptySquares];
  const int file = FileOf(square);
  if (scored.ownFiles[file] == 0) {
    terms.main += weights.rookHalfOpenFileBonus;
    if (scored.enemyFiles[file] == 0) terms.main += weights.rookOpenFileBonus;
  }
  if (PawnsOf(scored.enemyKey) > 1 && RelativeRow(square) == 6) {
    terms.main += pos.stage;
    if (RelativeRow(scored.enemyKing) == 7) terms.main += pos.stage + 13;
  }
  terms.main += 14 - manhattanDistance[square][scored.enemyKing];
}

void QueenTerm(int square) {
  int& main = scored.terms->main;
  if (kingDistance[square][scored.enemyKing] < 3) main += 12;
  if (pos.stage > 2) main += 14 - manhattanDistance[square][scored.enemyKing];
}

// By the number of attacked line squares around the king: at most 13 diagonal, 14 straight, 8
// knight squares.
const int kingAttack[36] = {0,   -8,  -20, -36, -52, -68, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80,
                            -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80};

int KingSafety(int king) {
  const int weight = weights.kingSafetyWeight;
  const uint32_t enemyKey = scored.enemyKey;
  const bool enemyQueen = KeyHasQueen(enemyKey);
  int penalty = 0;

  // The line squares that enemy pieces of these kinds hit, but those an enemy piece stands on;
  // a square we defend against a single attacker costs less. The king's diagonals, its straight
  // lines and its knight squares share no square. The kinds are those the enemy's material key
  // shows (one promoted past its field does not count).
  const SquareSet occupied = OccupiedSquares();
  const SquareSet* enemyAttacks = scored.enemyAttacksBy;
  SquareSet hit = 0;
  if ((enemyKey & BISHOP_FIELD) || enemyQueen)
    hit |= BishopTargets(king, occupied) & (enemyAttacks[BISHOP] | enemyAttacks[QUEEN]);
  if ((enemyKey & ROOK_FIELD) || enemyQueen)
    hit |= RookTargets(king, occupied) & (enemyAttacks[ROOK] | enemyAttacks[QUEEN]);
  if (enemyKey & KNIGHT_FIELD) hit |= squareSets.knightTargets[king] & enemyAttacks[KNIGHT];
  hit &= ~pos.sideSquares[scored.enemy];
  const SquareSet defendedAgainstOne = scored.ownAttacks & ~evaluation.attackedTwice[scored.enemy];
  penalty -= 3 * std::popcount(hit & defendedAgainstOne);
  const int attackedLines = std::popcount(hit & ~defendedAgainstOne);
  penalty += kingAttack[attackedLines] * weight / 16;

  const SquareSet ring = squareSets.kingTargets[king];
  const bool pawnNear = (ring & (pos.kindSquares[WHITE][PAWN] | pos.kindSquares[BLACK][PAWN])) != 0;
  // Only an attacked square can be outnumbered.
  const int outnumbered = std::popcount(GreaterEntries(scored.enemy, scored.own, ring & scored.enemyAttacks));
  // A supported queen there that at most the king can take: such a square is outnumbered.
  const SquareSet ownBesidesKing = evaluation.attackedUpTo[scored.own][QUEEN];
  const SquareSet supportedQueen = enemyAttacks[QUEEN] & evaluation.attackedTwice[scored.enemy] & ~ownBesidesKing;
  penalty -= 4 * weight * std::popcount(ring & supportedQueen);
  if (!pawnNear) penalty -= weight;
  if (outnumbered > 1) {
    penalty -= weight;
    if (enemyQueen) penalty -= weight * outnumbered;
  }
  return penalty;
}

// By the king's file: the neighbour files whose pawns shelter it, NO_FILE for none.
constexpr int NO_FILE = -1;
const int shelterFiles[8][2] = {{1, NO_FILE}, {0, NO_FILE}, {0, 1},       {2, NO_FILE},
                                {5, NO_FILE}, {7, 6},       {7, NO_FILE}, {6, NO_FILE}};

void KingTerm(int square) {
  int& main = scored.terms->main;
  const bool enemyQueen = KeyHasQueen(scored.enemyKey);
  const int ownFileWeight = weights.kingFileWeight;
  const int enemyFileWeight = weights.kingEnemyFileWeight;
  const int neighbourOwnWeight = enemyQueen ? 2 * ownFileWeight : ownFileWeight;
  const int neighbourEnemyWeight = enemyQueen ? 2 * enemyFileWeight : enemyFileWeight;

  if (weights.kingSafetyWeight > 0) {
    const int safety = KingSafety(square);
    main += enemyQueen ? safety : safety / 2;
    if (pos.hasCastled[scored.own])
      main += weights.middlegameWeight;
    else if (pos.movedCount[scored.own == WHITE ? E1 : E8] != 0)
      main += weights.uncastledPenalty;
  }

  const int file = FileOf(square);
  if (scored.ownFiles[file] == 0) main += ownFileWeight;
  if (scored.enemyFiles[file] == 0) main += enemyFileWeight;
  for (int neighbour : shelterFiles[file]) {
    if (neighbour == NO_FILE) continue;
    if (scored.ownFiles[neighbour] == 0) main += neighbourOwnWeight;
    if (scored.enemyFiles[neighbour] == 0) main += neighbourEnemyWeight;
  }
}

// The side's pieces but its pawns that an enemy piece attacks: no other piece is at risk. Defended
// and attacked only by more valuable pieces, or by a single piece of its class (minor, rook, queen,
// king), a piece is safe enough; otherwise it is threatened. All the pieces at once.
void AttackedPieces() {
  const SquareSet* own = pos.kindSquares[scored.own];
  const SquareSet minors = own[KNIGHT] | own[BISHOP];
  const SquareSet attacked = (minors | own[ROOK] | own[QUEEN] | own[KING]) & scored.enemyAttacks;
  if (attacked == 0) return;
  const SquareSet* by = scored.enemyAttacksBy;
  const SquareSet* upTo = evaluation.attackedUpTo[scored.enemy];
  // On each piece's square: attacked by a piece of its class or a cheaper one; by one of its class.
  const SquareSet ofClassOrCheaper =
      (minors & upTo[BISHOP]) | (own[ROOK] & upTo[ROOK]) | (own[QUEEN] & upTo[QUEEN]) | (own[KING] & upTo[KING]);
  const SquareSet ofClass =
      (minors & (by[KNIGHT] | by[BISHOP])) | (own[ROOK] & by[ROOK]) | (own[QUEEN] & by[QUEEN]) | (own[KING] & by[KING]);
  const SquareSet safe =
      attacked & scored.ownAttacks & (~ofClassOrCheaper | (ofClass & ~evaluation.attackedTwice[scored.enemy]));
  const SquareSet penalised = safe & (own[KING] | ofClassOrCheaper | ~scored.ownAttacksBy[PAWN]);
  const SquareSet hanging = attacked & ~safe;
  scored.terms->main +=
      weights.defendedTargetPenalty * std::popcount(penalised) + weights.hangingPiecePenalty * std::popcount(hanging);
  int& threats = evaluation.fullEvaluation.threatCount[scored.own];
  threats += std::popcount(hanging);
  ForEachSquare(hanging & ~own[KING], [&threats](int square) { threats += IsTrapped(square) ? 2 : 0; });
}

// The accumulators start cleared with the rest of fullEvaluation.
void BeginSide(int side) {
  const int enemy = side ^ 1;
  scored = FIXED_VIEWS[side];
  scored.ownKing = pos.pieceSquare[side][0];
  scored.enemyKing = pos.pieceSquare[enemy][0];
  scored.enemyKey = pos.materialKey[enemy];
  scored.pawnsBeforeLastRank = (pos.kindSquares[WHITE][PAWN] | pos.kindSquares[BLACK][PAWN]) & UP_TO_SEVENTH_RANK[side];
  scored.enemyPawnGuards = evaluation.attackedBy[enemy][PAWN] & UP_TO_SIXTH_RANK[side];
  scored.ownAttacks = AttackedByAny(side);
  scored.enemyAttacks = AttackedByAny(enemy);
}

// Bonus of the side being scored for two rooks on one file with nothing between them. Of more
// than two rooks, the two in the highest and the lowest slot of the piece list count.
int ConnectedRooks(SquareSet rooks) {
  if ((rooks & (rooks - 1)) == 0) return 0;  // fewer than two
  int low = std::countr_zero(rooks);
  int high = 63 - std::countl_zero(rooks);
  // Of exactly two, the slots need not be looked at.
  if (std::popcount(rooks) > 2) {
    int highestSlotRook = low;
    int lowestSlotRook = low;
    for (rooks &= rooks - 1; rooks != 0; rooks &= rooks - 1) {
      const int square = std::countr_zero(rooks);
      if (pos.slotAt[square] > pos.slotAt[highestSlotRook]) highestSlotRook = square;
      if (pos.slotAt[square] < pos.slotAt[lowestSlotRook]) lowestSlotRook = square;
    }
    low = highestSlotRook < lowestSlotRook ? highestSlotRook : lowestSlotRook;
    high = highestSlotRook ^ lowestSlotRook ^ low;
  }
  if (FileOf(low) != FileOf(high)) return 0;
  for (int square = low + 8; square < high; square += 8)
    if (!IsEmpty(square)) return 0;
  return 10 - pos.stage;
}

}  // namespace

void BeginEvaluation() {
  walkStoppers = pos.kindSquares[WHITE][PAWN] | pos.kindSquares[BLACK][PAWN] | pos.kindSquares[WHITE][KING] |
                 pos.kindSquares[BLACK][KING];
  for (int side = WHITE; side <= BLACK; side++) {
    const SquareSet pawns = pos.kindSquares[side][PAWN];
    pawnFills[side] = PawnFills{FillUp(pawns), FillDown(pawns)};
  }
}

// Type by type from the sets of the pieces, one term called again and again, which the
// processor foresees; no term depends on the order of the visits.
void ScorePieces(int side, int sideToMove) {
  BeginSide(side);
  const SquareSet* pieces = pos.kindSquares[side];
  PawnTerms(sideToMove);
  ForEachSquare(pieces[KNIGHT], KnightTerm);
  ForEachSquare(pieces[BISHOP], BishopTerm);
  ForEachSquare(pieces[ROOK], RookTerm);
  ForEachSquare(pieces[QUEEN], QueenTerm);
  ForEachSquare(pieces[KING], KingTerm);
  AttackedPieces();
  evaluation.fullEvaluation.terms[side].connectedRooks = ConnectedRooks(pieces[ROOK]);
}
