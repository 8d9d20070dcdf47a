#include "board/movegen.h"

#include <bit>
#include <cstring>

#include "board/attack.h"
#include "board/geometry.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movestack.h"
#include "board/position.h"

namespace {

// Where generation writes: the entries and, when INDEXED, beside each the index word of the key
// after its move.
template <bool INDEXED>
struct ListWriter {
  MoveEntry* entry;
  uint32_t* index;
};

// The index words after the moves of one piece: this position's with the piece off its square,
// and the keys of its kind by the square it arrives on.
struct PieceKeys {
  uint32_t base;
  const HashKey* arriving;
};

template <bool INDEXED>
inline PieceKeys KeysOfPiece(int side, int piece, int from) {
  if constexpr (!INDEXED) return PieceKeys{0, nullptr};
  return PieceKeys{pos.hashKey.index ^ PieceKey(side, piece, from).index, &PieceKey(side, piece, 0)};
}

template <bool INDEXED>
inline void Add(ListWriter<INDEXED>& out, Move move, int32_t score, uint32_t index) {
  *out.entry++ = MoveEntry{move, score};
  if constexpr (INDEXED) *out.index++ = index;
}

// Promotions in generation order (queen, knight, rook, bishop) with their ordering scores.
struct PromotionChoice {
  int type;
  int kind;
  int32_t score;
};
const PromotionChoice QUIET_PROMOTIONS[4] = {{PROMOTE_QUEEN, QUEEN, 30000010},
                                             {PROMOTE_KNIGHT, KNIGHT, 30000009},
                                             {PROMOTE_ROOK, ROOK, 30000008},
                                             {PROMOTE_BISHOP, BISHOP, 30000007}};
const PromotionChoice CAPTURE_PROMOTIONS[4] = {{CAPTURE_PROMOTE_QUEEN, QUEEN, 30001500},
                                               {CAPTURE_PROMOTE_KNIGHT, KNIGHT, 30000660},
                                               {CAPTURE_PROMOTE_ROOK, ROOK, 30000879},
                                               {CAPTURE_PROMOTE_BISHOP, BISHOP, 30000672}};

inline bool OnLastRank(int square) { return square < 8 || square >= 56; }

// A quiet move's ordering score: its history.
inline int32_t QuietScore(Move move) { return searchBoard.history[move & 4095]; }

// The index word after a capture on `to` by a piece of these keys.
template <bool INDEXED>
inline uint32_t IndexAfterCapture(const PieceKeys& keys, int opponent, int to) {
  if constexpr (!INDEXED) return 0;
  return keys.base ^ keys.arriving[to].index ^ PieceKey(opponent, pos.pieceAt[to], to).index;
}

template <bool INDEXED>
inline void AddQuiet(ListWriter<INDEXED>& out, const PieceKeys& keys, int type, int from, int to) {
  const Move move = MakeMoveCode(type, from, to);
  uint32_t index = 0;
  if constexpr (INDEXED) index = keys.base ^ keys.arriving[to].index;
  Add(out, move, QuietScore(move), index);
}

template <bool INDEXED>
inline void AddCapture(ListWriter<INDEXED>& out, const PieceKeys& keys, int piece, int opponent, int from, int to) {
  Add(out, MakeMoveCode(CAPTURE, from, to), LOUD_BASE_SCORE + pieceValue[pos.pieceAt[to]] - piece,
      IndexAfterCapture<INDEXED>(keys, opponent, to));
}

// `keys` are the pawn's: the base without it, whatever it becomes.
template <bool INDEXED>
inline void AddPromotions(ListWriter<INDEXED>& out, const PromotionChoice (&choices)[4], const PieceKeys& keys,
                          int side, int opponent, int from, int to) {
  uint32_t base = 0;
  if constexpr (INDEXED) {
    base = keys.base;
    if (pos.colourAt[to] == opponent) base ^= PieceKey(opponent, pos.pieceAt[to], to).index;
  }
  for (const PromotionChoice& choice : choices) {
    uint32_t index = 0;
    if constexpr (INDEXED) index = base ^ PieceKey(side, choice.kind, to).index;
    Add(out, MakeMoveCode(choice.type, from, to), choice.score, index);
  }
}

template <bool INDEXED>
inline void AddPawnMoves(ListWriter<INDEXED>& out, int block, int side, int from, int allMoves) {
  const int opponent = side ^ 1;
  const int* colourAt = pos.colourAt;
  const PieceKeys keys = KeysOfPiece<INDEXED>(side, PAWN, from);
  const uint8_t* pushes = NextSquare[block][from];
  const int push = pushes[from];
  // The rank first: captures alone need no look at the square in front short of the last rank.
  if (OnLastRank(push)) {
    if (colourAt[push] == NO_COLOUR) AddPromotions(out, QUIET_PROMOTIONS, keys, side, opponent, from, push);
  } else if (allMoves && colourAt[push] == NO_COLOUR) {
    AddQuiet(out, keys, ORDINARY_MOVE, from, push);
    const int doublePush = pushes[push];
    if (colourAt[doublePush] == NO_COLOUR) AddQuiet(out, keys, DOUBLE_STEP, from, doublePush);
  }
  const uint8_t* captures = NextRay[block][from];
  int target = captures[from];
  for (int i = 0; i < 2; i++, target = captures[target]) {
    if (colourAt[target] != opponent) continue;
    if (OnLastRank(target))
      AddPromotions(out, CAPTURE_PROMOTIONS, keys, side, opponent, from, target);
    else
      AddCapture(out, keys, PAWN, opponent, from, target);
  }
}

template <bool INDEXED>
inline void AddPieceMoves(ListWriter<INDEXED>& out, const PieceKeys& keys, int piece, int from, int opponent,
                          int allMoves) {
  const int* colourAt = pos.colourAt;
  const uint8_t* nextSquare = NextSquare[piece][from];
  const uint8_t* nextRay = NextRay[piece][from];
  for (int x = nextSquare[from]; x != from;) {
    if (colourAt[x] == NO_COLOUR) {
      if (allMoves) AddQuiet(out, keys, ORDINARY_MOVE, from, x);
      x = nextSquare[x];
    } else {
      if (colourAt[x] == opponent) AddCapture(out, keys, piece, opponent, from, x);
      x = nextRay[x];
    }
  }
}

// A piece's captures alone, in the order of its walk, without visiting the empty squares: the
// order counts only when it has two captures or more. A slider's lines are walked in the queen's
// order, each ending at its first piece; a knight's or king's targets in its walk's order.
template <bool INDEXED>
inline void AddPieceCaptures(ListWriter<INDEXED>& out, const PieceKeys& keys, int piece, int from, int opponent,
                             SquareSet occupied) {
  const SquareSet enemies = pos.sideSquares[opponent];
  const bool leaper = piece == KNIGHT || piece == KING;
  SquareSet captures;
  if (leaper) {
    captures = enemies & (piece == KNIGHT ? squareSets.knightTargets[from] : squareSets.kingTargets[from]);
  } else {
    captures = piece == BISHOP ? 0 : RookTargets(from, occupied);
    if (piece != ROOK) captures |= BishopTargets(from, occupied);
    captures &= enemies;
  }
  if (captures == 0) return;
  if ((captures & (captures - 1)) == 0) return AddCapture(out, keys, piece, opponent, from, std::countr_zero(captures));
  if (leaper) return AddPieceMoves(out, keys, piece, from, opponent, 0);
  for (int direction = EAST; direction <= SOUTH_WEST; direction++) {
    const SquareSet onLine = captures & squareSets.rays[direction][from];
    if (onLine != 0) AddCapture(out, keys, piece, opponent, from, std::countr_zero(onLine));
  }
}

// Only onto an empty square and only taking a pawn of the opponent behind it: a square from
// outside input may name anything. Like castling, it keeps this position's index word.
template <bool INDEXED>
inline void AddEnPassant(ListWriter<INDEXED>& out, int side, int epSquare) {
  const int victim = side == WHITE ? epSquare - 8 : epSquare + 8;
  if (victim < 0 || victim > 63 || pos.pieceAt[victim] != PAWN || pos.colourAt[victim] != (side ^ 1) ||
      pos.colourAt[epSquare] != NO_COLOUR)
    return;
  const uint8_t* captures = NextRay[side == WHITE ? BLACK_PAWN_BLOCK : WHITE_PAWN_BLOCK][epSquare];
  int from = captures[epSquare];
  for (int i = 0; i < 2; i++, from = captures[from])
    if (from != epSquare && pos.colourAt[from] == side && pos.pieceAt[from] == PAWN)
      Add(out, MakeMoveCode(EN_PASSANT, from, epSquare), EN_PASSANT_SCORE, pos.hashKey.index);
}

// Whether nothing stands in the way of a path and its right still holds; the way is tested first,
// as it is most often closed.
inline bool PathOpen(const CastlingPath& path, SquareSet occupied) {
  return (occupied & path.mustBeEmpty) == 0 && path.granted && pos.movedCount[path.rookFrom] == 0;
}

inline bool NoneAttacked(SquareSet squares, int by) {
  for (; squares != 0; squares &= squares - 1)
    if (IsAttacked(std::countr_zero(squares), by)) return false;
  return true;
}

// The king's own square is tested once for both wings.
template <bool INDEXED>
inline void AddCastling(ListWriter<INDEXED>& out, int side) {
  const int king = pos.castling.king[side];
  if (pos.movedCount[king] != 0) return;
  const CastlingPath& kingSide = pos.castling.paths[side][KING_SIDE];
  const CastlingPath& queenSide = pos.castling.paths[side][QUEEN_SIDE];
  const SquareSet occupied = OccupiedSquares();
  const bool kingSideOpen = PathOpen(kingSide, occupied);
  const bool queenSideOpen = PathOpen(queenSide, occupied);
  if (!kingSideOpen && !queenSideOpen) return;
  const int opponent = side ^ 1;
  if (IsAttacked(king, opponent)) return;
  if (kingSideOpen && NoneAttacked(kingSide.kingCrosses, opponent))
    Add(out, CASTLE_KING_SIDE, QuietScore(CASTLE_KING_SIDE), pos.hashKey.index);
  if (queenSideOpen && NoneAttacked(queenSide.kingCrosses, opponent))
    Add(out, CASTLE_QUEEN_SIDE, QuietScore(CASTLE_QUEEN_SIDE), pos.hashKey.index);
}

template <bool INDEXED>
int Generate(MoveEntry* list, uint32_t* indices, int side, int allMoves, int epSquare) {
  const int opponent = side ^ 1;
  const int pawnBlock = movementBlock[side][PAWN];
  const SquareSet occupied = OccupiedSquares();
  ListWriter<INDEXED> out{list, indices};
  for (int slot = pos.slotCount[side] - 1; slot >= 0; slot--) {
    const int from = pos.pieceSquare[side][slot];
    if (from == CAPTURED_SQUARE) continue;
    const int piece = pos.pieceAt[from];
    if (piece == PAWN) {
      AddPawnMoves(out, pawnBlock, side, from, allMoves);
      continue;
    }
    const PieceKeys keys = KeysOfPiece<INDEXED>(side, piece, from);
    if (allMoves)
      AddPieceMoves(out, keys, piece, from, opponent, 1);
    else
      AddPieceCaptures(out, keys, piece, from, opponent, occupied);
  }
  if (epSquare > 0) AddEnPassant(out, side, epSquare);
  if (allMoves) AddCastling(out, side);
  out.entry->move = NO_MOVE;
  out.entry->score = SENTINEL_SCORE;
  return int(out.entry - list) + 1;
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
  return Generate<false>(list, nullptr, side, allMoves, epSquare);
}

int GenerateIndexedMoves(MoveEntry* list, uint32_t* indices, int side, int allMoves, int epSquare) {
  return Generate<true>(list, indices, side, allMoves, epSquare);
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
