#include "board/exchange.h"

#include <algorithm>

#include "board/attack.h"
#include "board/position.h"

namespace {

// A capture sequence longer than this has more captures than a side has pieces.
constexpr int MAX_EXCHANGE = 32;

int PromotedKind(int type) {
  switch (type) {
    case PROMOTE_QUEEN:
    case CAPTURE_PROMOTE_QUEEN: return QUEEN;
    case PROMOTE_KNIGHT:
    case CAPTURE_PROMOTE_KNIGHT: return KNIGHT;
    case PROMOTE_BISHOP:
    case CAPTURE_PROMOTE_BISHOP: return BISHOP;
    case PROMOTE_ROOK:
    case CAPTURE_PROMOTE_ROOK: return ROOK;
    default: return NO_PIECE;
  }
}

// The kind of the least valuable piece of `attackers` that belongs to `side`, and its square.
int LeastValuable(SquareSet attackers, int side, int& square) {
  for (int kind = PAWN; kind <= KING; kind++)
    if (const SquareSet pieces = attackers & pos.kindSquares[side][kind]) {
      square = std::countr_zero(pieces);
      return kind;
    }
  return NO_PIECE;
}

}  // namespace

int StaticExchange(Move move, int side) {
  const int type = MoveTypeOf(move);
  if (type == CASTLE_KING_SIDE_TYPE || type == CASTLE_QUEEN_SIDE_TYPE) return 0;
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  SquareSet occupied = OccupiedSquares() ^ SquareBit(from);
  int gain[MAX_EXCHANGE + 1];
  gain[0] = pieceValue[type == EN_PASSANT ? PAWN : pos.pieceAt[to]];
  int onTarget = pos.pieceAt[from];
  if (const int promoted = PromotedKind(type)) {
    gain[0] += pieceValue[promoted] - pieceValue[PAWN];
    onTarget = promoted;
  }
  // The pawn taken en passant stands beside the destination, on the mover's side of it.
  if (type == EN_PASSANT) occupied ^= SquareBit(to ^ 8);
  const SquareSet diagonals = pos.kindSquares[WHITE][BISHOP] | pos.kindSquares[BLACK][BISHOP] |
                              pos.kindSquares[WHITE][QUEEN] | pos.kindSquares[BLACK][QUEEN];
  const SquareSet lines = pos.kindSquares[WHITE][ROOK] | pos.kindSquares[BLACK][ROOK] | pos.kindSquares[WHITE][QUEEN] |
                          pos.kindSquares[BLACK][QUEEN];
  SquareSet attackers = AttackersOf(to, WHITE, occupied) | AttackersOf(to, BLACK, occupied);
  int depth = 0;
  for (int capturer = side ^ 1; depth < MAX_EXCHANGE; capturer ^= 1) {
    attackers &= occupied;
    depth++;
    gain[depth] = pieceValue[onTarget] - gain[depth - 1];
    int square;
    const int kind = LeastValuable(attackers, capturer, square);
    if (kind == NO_PIECE) break;
    // A king takes only what the other side no longer defends.
    if (kind == KING && (attackers & pos.sideSquares[capturer ^ 1])) break;
    occupied ^= SquareBit(square);
    // Sliders behind the piece that just took join in.
    attackers |= (BishopTargets(to, occupied) & diagonals) | (RookTargets(to, occupied) & lines);
    onTarget = kind;
  }
  while (--depth) gain[depth - 1] = -std::max(-gain[depth - 1], gain[depth]);
  return gain[0];
}
