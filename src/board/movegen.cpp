#include "board/movegen.h"

#include <cstring>

#include "board/attack.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "board/position.h"

namespace {

// Promotions in generation order (queen, knight, rook, bishop) with their ordering scores.
struct PromotionChoice {
  int type;
  int32_t score;
};
const PromotionChoice QUIET_PROMOTIONS[4] = {
    {PROMOTE_QUEEN, 30000010}, {PROMOTE_KNIGHT, 30000009}, {PROMOTE_ROOK, 30000008}, {PROMOTE_BISHOP, 30000007}};
const PromotionChoice CAPTURE_PROMOTIONS[4] = {{CAPTURE_PROMOTE_QUEEN, 30001500},
                                               {CAPTURE_PROMOTE_KNIGHT, 30000660},
                                               {CAPTURE_PROMOTE_ROOK, 30000879},
                                               {CAPTURE_PROMOTE_BISHOP, 30000672}};

inline bool OnLastRank(int square) { return square < 8 || square >= 56; }

inline MoveEntry* AddQuiet(MoveEntry* out, Move move) {
  *out = MoveEntry{move, searchBoard.history[move & 4095]};
  return out + 1;
}

inline MoveEntry* AddPromotions(MoveEntry* out, const PromotionChoice (&choices)[4], int from, int to) {
  for (const PromotionChoice& choice : choices) *out++ = MoveEntry{MakeMoveCode(choice.type, from, to), choice.score};
  return out;
}

inline MoveEntry* AddPawnMoves(MoveEntry* out, int block, int from, int opponent, int allMoves) {
  const int* colourAt = pos.colourAt;
  const uint8_t* pushes = NextSquare[block][from];
  const int push = pushes[from];
  if (colourAt[push] == NO_COLOUR) {
    if (OnLastRank(push)) {
      out = AddPromotions(out, QUIET_PROMOTIONS, from, push);
    } else if (allMoves) {
      out = AddQuiet(out, MakeMoveCode(ORDINARY_MOVE, from, push));
      const int doublePush = pushes[push];
      if (colourAt[doublePush] == NO_COLOUR) out = AddQuiet(out, MakeMoveCode(DOUBLE_STEP, from, doublePush));
    }
  }
  const uint8_t* captures = NextRay[block][from];
  int target = captures[from];
  for (int i = 0; i < 2; i++, target = captures[target]) {
    if (colourAt[target] != opponent) continue;
    if (OnLastRank(target)) {
      out = AddPromotions(out, CAPTURE_PROMOTIONS, from, target);
    } else {
      *out++ = MoveEntry{MakeMoveCode(CAPTURE, from, target), LOUD_BASE_SCORE + pieceValue[pos.pieceAt[target]] - 1};
    }
  }
  return out;
}

inline MoveEntry* AddPieceMoves(MoveEntry* out, int piece, int from, int opponent, int allMoves) {
  const int* colourAt = pos.colourAt;
  const uint8_t* nextSquare = NextSquare[piece][from];
  const uint8_t* nextRay = NextRay[piece][from];
  for (int x = nextSquare[from]; x != from;) {
    if (colourAt[x] == NO_COLOUR) {
      if (allMoves) out = AddQuiet(out, MakeMoveCode(ORDINARY_MOVE, from, x));
      x = nextSquare[x];
    } else {
      if (colourAt[x] == opponent)
        *out++ = MoveEntry{MakeMoveCode(CAPTURE, from, x), LOUD_BASE_SCORE + pieceValue[pos.pieceAt[x]] - piece};
      x = nextRay[x];
    }
  }
  return out;
}

// Only onto an empty square and only taking a pawn of the opponent behind it: a square from
// outside input may name anything.
inline MoveEntry* AddEnPassant(MoveEntry* out, int side, int epSquare) {
  const int victim = side == WHITE ? epSquare - 8 : epSquare + 8;
  if (victim < 0 || victim > 63 || pos.pieceAt[victim] != PAWN || pos.colourAt[victim] != (side ^ 1) ||
      pos.colourAt[epSquare] != NO_COLOUR)
    return out;
  const uint8_t* captures = NextRay[side == WHITE ? BLACK_PAWN_BLOCK : WHITE_PAWN_BLOCK][epSquare];
  int from = captures[epSquare];
  for (int i = 0; i < 2; i++, from = captures[from])
    if (from != epSquare && pos.colourAt[from] == side && pos.pieceAt[from] == PAWN)
      *out++ = MoveEntry{MakeMoveCode(EN_PASSANT, from, epSquare), EN_PASSANT_SCORE};
  return out;
}

// King and rook home squares of one side, and the squares between them that must be empty and the
// ones the king crosses that must not be attacked (its own square aside).
struct CastlingSquares {
  int king, kingRook, kingSideEmpty[2], queenRook, queenSideEmpty[3], queenSideSafe[2];
};
const CastlingSquares CASTLING[2] = {{E1, H1, {F1, G1}, A1, {B1, C1, D1}, {C1, D1}},
                                     {E8, H8, {F8, G8}, A8, {B8, C8, D8}, {C8, D8}}};

inline bool AllEmpty(const int* squares, int count) {
  for (int i = 0; i < count; i++)
    if (pos.colourAt[squares[i]] != NO_COLOUR) return false;
  return true;
}

inline bool NoneAttacked(const int (&squares)[2], int by) {
  return !IsAttacked(squares[0], by) && !IsAttacked(squares[1], by);
}

// The king's own square is tested once for both sides.
inline MoveEntry* AddCastling(MoveEntry* out, int side) {
  const CastlingSquares& c = CASTLING[side];
  if (pos.movedCount[c.king] != 0) return out;
  const bool kingSide = AllEmpty(c.kingSideEmpty, 2) && pos.movedCount[c.kingRook] == 0;
  const bool queenSide = AllEmpty(c.queenSideEmpty, 3) && pos.movedCount[c.queenRook] == 0;
  if (!kingSide && !queenSide) return out;
  const int opponent = side ^ 1;
  if (IsAttacked(c.king, opponent)) return out;
  if (kingSide && NoneAttacked(c.kingSideEmpty, opponent)) out = AddQuiet(out, CASTLE_KING_SIDE);
  if (queenSide && NoneAttacked(c.queenSideSafe, opponent)) out = AddQuiet(out, CASTLE_QUEEN_SIDE);
  return out;
}

// One pass over a list: its best entry above a floor (nullptr if none) and its sentinel.
struct ListScan {
  MoveEntry* best;
  MoveEntry* sentinel;
};

ListScan ScanForBest(MoveEntry* list, int32_t floor) {
  ListScan scan{nullptr, list};
  int32_t bestScore = floor;
  // Selects without branching: whether an entry is better is hard to predict.
  for (; scan.sentinel->score != SENTINEL_SCORE; scan.sentinel++) {
    const bool better = scan.sentinel->score > bestScore;
    scan.best = better ? scan.sentinel : scan.best;
    bestScore = better ? scan.sentinel->score : bestScore;
  }
  return scan;
}

}  // namespace

int GenerateMoves(MoveEntry* list, int side, int allMoves, int epSquare) {
  const int opponent = side ^ 1;
  const int pawnBlock = movementBlock[side][PAWN];
  MoveEntry* out = list;
  for (int slot = pos.slotCount[side] - 1; slot >= 0; slot--) {
    const int from = pos.pieceSquare[side][slot];
    if (from == CAPTURED_SQUARE) continue;
    const int piece = pos.pieceAt[from];
    if (piece == PAWN)
      out = AddPawnMoves(out, pawnBlock, from, opponent, allMoves);
    else
      out = AddPieceMoves(out, piece, from, opponent, allMoves);
  }
  if (epSquare > 0) out = AddEnPassant(out, side, epSquare);
  if (allMoves) out = AddCastling(out, side);
  out->move = NO_MOVE;
  out->score = SENTINEL_SCORE;
  return int(out - list) + 1;
}

int ListContains(const MoveEntry* list, Move move) {
  for (; list->score != SENTINEL_SCORE; list++)
    if (list->move == move) return 1;
  return 0;
}

int ListRemove(MoveEntry* list, Move move) {
  if (move == NO_MOVE) return 0;
  MoveEntry* found = nullptr;
  MoveEntry* entry = list;
  for (; entry->score != SENTINEL_SCORE; entry++)
    if (!found && entry->move == move) found = entry;
  if (!found) return 0;
  ListRemoveEntry(found, entry);
  return 1;
}

Move TakeBestAbove(MoveEntry* list, int32_t floor) {
  const ListScan scan = ScanForBest(list, floor);
  return scan.best ? TakeEntry(scan.best, scan.sentinel) : NO_MOVE;
}

void ClearHistory() { std::memset(searchBoard.history, 0, sizeof searchBoard.history); }

bool IsLegalMove(Move move, int side) {
  const Snapshot snapshot = TakeSnapshot();
  MakeMove(move, side);
  const bool legal = !IsInCheck(side);
  UnmakeMove(move, side);
  RestoreSnapshot(snapshot);
  return legal;
}

int ListLegalMoves(int side, int epSquare, Move (&legal)[MAX_LEGAL_MOVES]) {
  GenerateMoves(searchBoard.moveStack, side, 1, epSquare);
  int count = 0;
  for (const MoveEntry* entry = searchBoard.moveStack; entry->score != SENTINEL_SCORE && count < MAX_LEGAL_MOVES;
       entry++)
    if (IsLegalMove(entry->move, side)) legal[count++] = entry->move;
  return count;
}

int CountLegalMoves(int side, int epSquare) {
  Move legal[MAX_LEGAL_MOVES];
  const int count = ListLegalMoves(side, epSquare, legal);
  if (count == 1) searchBoard.pvMove[0] = legal[0];
  return count;
}
