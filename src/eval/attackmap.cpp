#include "eval/attackmap.h"

#include <bit>

#include "base/check.h"
#include "board/attack.h"

const int attackFlag[7] = {
    0, PAWN_ATTACK, KNIGHT_ATTACK | MINOR_ATTACK, BISHOP_ATTACK | MINOR_ATTACK, ROOK_ATTACK, QUEEN_ATTACK, KING_ATTACK};

namespace {

// One attacker more on each of the squares: the count's binary digits, added with their carries.
// A carry past the third digit, four attackers on a square, is rare.
inline void AddAttacker(SquareSet (&digits)[ATTACK_COUNT_DIGITS], SquareSet squares) {
  for (int digit = 0; digit < ATTACK_COUNT_DIGITS; digit++) {
    if (digit == 3 && squares == 0) return;
    const SquareSet carry = digits[digit] & squares;
    digits[digit] ^= squares;
    squares = carry;
  }
}

// The attacks of every piece of one type, a knight, bishop, rook, queen or king, on the squares.
template <int piece>
inline SquareSet AddPieceAttacks(SquareSet (&digits)[ATTACK_COUNT_DIGITS], SquareSet squares, SquareSet occupied) {
  SquareSet attacked = 0;
  ForEachSquare(squares, [&digits, &attacked, occupied](int from) {
    const SquareSet targets = PieceTargets(WHITE, piece, from, occupied);
    evaluation.targetsFrom[from] = targets;
    attacked |= targets;
    AddAttacker(digits, targets);
  });
  return attacked;
}

}  // namespace

// A count in binary digits, one square set per digit: an attacker costs a few instructions for all
// its squares together.
void BuildAttackMap(int side) {
  const SquareSet* pieces = pos.kindSquares[side];
  const SquareSet occupied = OccupiedSquares();
  const PawnCaptureSets captures = PawnCaptures(side, pieces[PAWN]);
  // The squares two pawns attack count two.
  SquareSet digits[ATTACK_COUNT_DIGITS] = {captures.towardA ^ captures.towardH, captures.towardA & captures.towardH};
  SquareSet* attacked = evaluation.attackedBy[side];
  attacked[PAWN] = captures.towardA | captures.towardH;
  attacked[KNIGHT] = AddPieceAttacks<KNIGHT>(digits, pieces[KNIGHT], occupied);
  attacked[BISHOP] = AddPieceAttacks<BISHOP>(digits, pieces[BISHOP], occupied);
  attacked[ROOK] = AddPieceAttacks<ROOK>(digits, pieces[ROOK], occupied);
  attacked[QUEEN] = AddPieceAttacks<QUEEN>(digits, pieces[QUEEN], occupied);
  attacked[KING] = AddPieceAttacks<KING>(digits, pieces[KING], occupied);
  SquareSet twice = 0;
  for (int digit = 0; digit < ATTACK_COUNT_DIGITS; digit++) {
    evaluation.attackCount[side][digit] = digits[digit];
    if (digit > 0) twice |= digits[digit];
  }
  evaluation.attackedTwice[side] = twice;
  SquareSet* upTo = evaluation.attackedUpTo[side];
  upTo[PAWN] = attacked[PAWN];
  for (int piece = KNIGHT; piece <= KING; piece++) upTo[piece] = upTo[piece - 1] | attacked[piece];
}

int AttackEntry(int side, int square) {
  int entry = AttackerCount(side, square);
  for (int piece = PAWN; piece <= KING; piece++)
    if ((evaluation.attackedBy[side][piece] >> square) & 1) entry |= attackFlag[piece];
  return entry;
}

// Bit by bit from the highest flag down to the lowest digit of the count, over all the squares at
// once; done when no square is left equal.
SquareSet GreaterEntries(int side, int other, SquareSet squares) {
  const SquareSet* ownBy = evaluation.attackedBy[side];
  const SquareSet* otherBy = evaluation.attackedBy[other];
  const SquareSet* ownCount = evaluation.attackCount[side];
  const SquareSet* otherCount = evaluation.attackCount[other];
  SquareSet greater = 0;
  SquareSet equal = squares;
  auto stillEqual = [&greater, &equal](SquareSet own, SquareSet others) {
    greater |= equal & own & ~others;
    equal &= ~(own ^ others);
    return equal != 0;
  };
  static_assert(ATTACK_COUNT_DIGITS == 5, "the count's digits are listed below");
  stillEqual(ownBy[PAWN], otherBy[PAWN]) && stillEqual(ownBy[KNIGHT], otherBy[KNIGHT]) &&
      stillEqual(ownBy[BISHOP], otherBy[BISHOP]) &&
      stillEqual(ownBy[KNIGHT] | ownBy[BISHOP], otherBy[KNIGHT] | otherBy[BISHOP]) &&
      stillEqual(ownBy[ROOK], otherBy[ROOK]) && stillEqual(ownBy[QUEEN], otherBy[QUEEN]) &&
      stillEqual(ownBy[KING], otherBy[KING]) && stillEqual(ownCount[4], otherCount[4]) &&
      stillEqual(ownCount[3], otherCount[3]) && stillEqual(ownCount[2], otherCount[2]) &&
      stillEqual(ownCount[1], otherCount[1]) && stillEqual(ownCount[0], otherCount[0]);
  return greater;
}

int KingZoneCount(int side, int mode) {
  QEL_ASSERT(mode >= 0 && mode <= 2);
  const SquareSet zone = squareSets.kingTargets[pos.pieceSquare[side][0]];
  const SquareSet attacked = zone & AttackedSquares(side ^ 1);
  const SquareSet empty = ~OccupiedSquares();
  if (mode == 0) return std::popcount(zone & empty & ~attacked);
  if (mode == 1) return std::popcount(attacked & empty);
  return std::popcount(attacked);
}
