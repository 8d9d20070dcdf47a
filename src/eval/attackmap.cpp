#include "eval/attackmap.h"

// SSE2 is part of every x86-64 processor, the engine's one target.
#include <emmintrin.h>

#include <bit>

#include "base/check.h"
#include "board/attack.h"
#include "eval/evalstate.h"

const int attackFlag[7] = {
    0, PAWN_ATTACK, KNIGHT_ATTACK | MINOR_ATTACK, BISHOP_ATTACK | MINOR_ATTACK, ROOK_ATTACK, QUEEN_ATTACK, KING_ATTACK};

namespace {

// Sixteen lanes per register, one byte per square: four registers hold a side's 64 squares.
struct SquareBytes {
  __m128i quarter[4];
};

// 0xFF on the squares of the set, 0 elsewhere. Each byte of the set goes to eight lanes, which
// keep one bit each.
inline SquareBytes Spread(SquareSet squares) {
  const __m128i bitOfLane = _mm_set1_epi64x(0x8040201008040201);
  const __m128i bytes = _mm_cvtsi64_si128(int64_t(squares));
  const __m128i doubled = _mm_unpacklo_epi8(bytes, bytes);
  const __m128i low = _mm_unpacklo_epi16(doubled, doubled);
  const __m128i high = _mm_unpackhi_epi16(doubled, doubled);
  const __m128i lanes[4] = {_mm_unpacklo_epi32(low, low), _mm_unpackhi_epi32(low, low), _mm_unpacklo_epi32(high, high),
                            _mm_unpackhi_epi32(high, high)};
  SquareBytes spread;
  for (int quarter = 0; quarter < 4; quarter++)
    spread.quarter[quarter] = _mm_cmpeq_epi8(_mm_and_si128(lanes[quarter], bitOfLane), bitOfLane);
  return spread;
}

// The attackers counted square by square and the flags of their types, a byte each: a map entry
// is the count with the flags above it.
struct MapBytes {
  SquareBytes counts;
  SquareBytes flags;
};

// One attacker more on each of the squares: the count goes up, the flag of its type is set.
inline void AddAttacker(MapBytes& bytes, SquareSet squares, int flag) {
  const SquareBytes spread = Spread(squares);
  const __m128i flagByte = _mm_set1_epi8(char(flag >> 8));
  for (int quarter = 0; quarter < 4; quarter++) {
    bytes.counts.quarter[quarter] = _mm_sub_epi8(bytes.counts.quarter[quarter], spread.quarter[quarter]);
    bytes.flags.quarter[quarter] =
        _mm_or_si128(bytes.flags.quarter[quarter], _mm_and_si128(spread.quarter[quarter], flagByte));
  }
}

// One more attacker of a type already flagged on each of the squares.
inline void AddCount(MapBytes& bytes, SquareSet squares) {
  const SquareBytes spread = Spread(squares);
  for (int quarter = 0; quarter < 4; quarter++)
    bytes.counts.quarter[quarter] = _mm_sub_epi8(bytes.counts.quarter[quarter], spread.quarter[quarter]);
}

// The attacks of every piece of one type, a knight, bishop, rook, queen or king, on the squares.
template <int piece>
inline SquareSet AddPieceAttacks(MapBytes& bytes, SquareSet squares, SquareSet occupied) {
  SquareSet attacked = 0;
  ForEachSquare(squares, [&bytes, &attacked, occupied](int from) {
    const SquareSet targets = PieceTargets(WHITE, piece, from, occupied);
    evaluation.targetsFrom[from] = targets;
    attacked |= targets;
    AddAttacker(bytes, targets, attackFlag[piece]);
  });
  return attacked;
}

inline void StoreMap(AttackMapEntry* map, const MapBytes& bytes) {
  constexpr int ALL_FLAGS =
      PAWN_ATTACK | KNIGHT_ATTACK | MINOR_ATTACK | BISHOP_ATTACK | ROOK_ATTACK | QUEEN_ATTACK | KING_ATTACK;
  static_assert(ATTACKER_COUNT == 0xFF && (ALL_FLAGS & ~0xFF00) == 0,
                "a map entry is the count's byte with the flags' byte above it");
  static_assert(sizeof(AttackMapEntry) == 2, "eight entries to a register");
  for (int quarter = 0; quarter < 4; quarter++) {
    const __m128i counts = bytes.counts.quarter[quarter];
    const __m128i flags = bytes.flags.quarter[quarter];
    __m128i* out = reinterpret_cast<__m128i*>(map + 16 * quarter);
    _mm_storeu_si128(out, _mm_unpacklo_epi8(counts, flags));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(counts, flags));
  }
}

}  // namespace

// Square by square in sixteen lanes at a time: every attacked square costs the same few
// instructions, whichever piece and however many pieces attack it.
void BuildAttackMap(int side) {
  const SquareSet* pieces = pos.kindSquares[side];
  const SquareSet occupied = OccupiedSquares();
  MapBytes bytes{};
  const PawnCaptureSets captures = PawnCaptures(side, pieces[PAWN]);
  // The squares two pawns attack count twice.
  AddAttacker(bytes, captures.towardA | captures.towardH, PAWN_ATTACK);
  if (captures.towardA & captures.towardH) AddCount(bytes, captures.towardA & captures.towardH);
  SquareSet* attacked = evaluation.attackedBy[side];
  attacked[PAWN] = captures.towardA | captures.towardH;
  attacked[KNIGHT] = AddPieceAttacks<KNIGHT>(bytes, pieces[KNIGHT], occupied);
  attacked[BISHOP] = AddPieceAttacks<BISHOP>(bytes, pieces[BISHOP], occupied);
  attacked[ROOK] = AddPieceAttacks<ROOK>(bytes, pieces[ROOK], occupied);
  attacked[QUEEN] = AddPieceAttacks<QUEEN>(bytes, pieces[QUEEN], occupied);
  attacked[KING] = AddPieceAttacks<KING>(bytes, pieces[KING], occupied);
  StoreMap(evaluation.attackMap[side], bytes);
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
