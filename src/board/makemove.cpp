/*
 * Makes and takes back captures, promotions, en passant, castling and the double step, which is
 * here for the en passant square it reports. A make opens the next history record, dispatches on
 * the move's type, updates board arrays, square sets, counts and hash key together, then stores
 * the new lock. Unmakes must run in reverse order of the makes and rebuild the board from the
 * record. They leave the hash key, material keys, piece-square sums and last irreversible ply to
 * the Snapshot the caller took beforehand; PlayRootMove shows the whole sequence.
 */
#include "board/makemove.h"

#include "board/attack.h"
#include "board/geometry.h"
#include "board/keys.h"
#include "board/movestack.h"
#include "board/position.h"

namespace {

// Pieces of the promotion types 4..11, in type order.
const int PROMOTED_PIECE[4] = {QUEEN, KNIGHT, BISHOP, ROOK};

// The square a pawn passes over on its double step, which is also where a pawn taken en passant
// stands.
inline int SquareBehind(int side, int to) { return side == WHITE ? to - 8 : to + 8; }

// Must run while slotAt[square] still names the victim, so before the capturing piece lands there.
// It leaves pieceAt and colourAt alone: a normal capture overwrites them, en passant clears them
// itself.
inline void RemoveCaptured(int opponent, int square, int piece, HistoryRecord& record) {
  const int slot = pos.slotAt[square];
  record.capturedSlot = slot;
  pos.pieceSquareSum[opponent] -= searchBoard.pst[opponent][slot][square];
  pos.pieceSquare[opponent][slot] = CAPTURED_SQUARE;
  ToggleSquare(opponent, piece, square);
  ToggleKey(piece, opponent, square, -1);
}

// The captured piece back on its square and in its slot.
inline void PutBackCaptured(int opponent, int square, int piece, int slot) {
  // The toggle is an XOR, so the same call that took the piece out of the sets puts it back.
  ToggleSquare(opponent, piece, square);
  pos.pieceAt[square] = piece;
  pos.colourAt[square] = opponent;
  pos.slotAt[square] = slot;
  pos.pieceSquare[opponent][slot] = square;
}

void MakeCapture(int side, int from, int to, HistoryRecord& record) {
  const int opponent = side ^ 1;
  const int piece = pos.pieceAt[from];
  const int captured = pos.pieceAt[to];
  pos.movedCount[from]++;
  // Counting the target square too ends castling with a rook taken at home, since PathOpen in move
  // generation wants a count of zero there.
  pos.movedCount[to]++;
  if (piece == PAWN) {
    pos.pawnsOnFile[side][FileOf(from)]--;
    pos.pawnsOnFile[side][FileOf(to)]++;
  }
  if (captured == PAWN) pos.pawnsOnFile[opponent][FileOf(to)]--;
  pos.materialKey[opponent] -= MaterialUnit(captured, to);
  record.capturedPiece = captured;
  RemoveCaptured(opponent, to, captured, record);
  MovePiece(side, from, to, piece);
  ToggleKey(piece, side, from, to);
  // MakeOtherMove has already advanced gamePly, so this marks the capture's own ply.
  pos.lastIrreversiblePly = pos.gamePly;
}

// Promotions with or without a capture.
void MakePromotion(int side, int from, int to, int promoted, bool captures, HistoryRecord& record) {
  const int opponent = side ^ 1;
  pos.movedCount[from]++;
  // The pawn's unit is exchanged for the new piece's in one step: a lone pawn's 0x001 plus 0x400 -
  // 0x001 gives a queen's 0x400.
  pos.materialKey[side] += MaterialUnit(promoted, to) - PAWN_UNIT;
  if (captures) {
    const int captured = pos.pieceAt[to];
    pos.movedCount[to]++;
    record.capturedPiece = captured;
    pos.materialKey[opponent] -= MaterialUnit(captured, to);
    RemoveCaptured(opponent, to, captured, record);
  }
  // The pawn leaves its file and none arrives on the target's, even after a capture. The new piece
  // keeps the pawn's slot.
  pos.pawnsOnFile[side][FileOf(from)]--;
  MovePiece(side, from, to, promoted);
  // Two toggles, because the kind that leaves differs from the kind that arrives; -1 means there
  // is no second square.
  ToggleKey(PAWN, side, from, -1);
  ToggleKey(promoted, side, to, -1);
  pos.lastIrreversiblePly = pos.gamePly;
}

void MakeEnPassant(int side, int from, int to, HistoryRecord& record) {
  const int opponent = side ^ 1;
  // A white pawn landing on 43 takes the pawn on 35.
  const int victim = SquareBehind(side, to);
  pos.movedCount[from]++;
  pos.pawnsOnFile[side][FileOf(from)]--;
  pos.pawnsOnFile[side][FileOf(to)]++;
  pos.pawnsOnFile[opponent][FileOf(to)]--;
  // The capturing pawn does not land here, so nothing else would empty the square. slotAt keeps
  // its value for RemoveCaptured to read.
  pos.pieceAt[victim] = NO_PIECE;
  pos.colourAt[victim] = NO_COLOUR;
  RemoveCaptured(opponent, victim, PAWN, record);
  pos.materialKey[opponent] -= PAWN_UNIT;
  MovePiece(side, from, to, PAWN);
  ToggleKey(PAWN, side, from, to);
  pos.lastIrreversiblePly = pos.gamePly;
}

// The king and the castling rook from their squares to the others: either may stay where it is,
// or land where the other stood. The king's slot is 0.
inline void ShiftCastlingPieces(int side, const CastlingPath& path, int kingFrom, int kingTo, int rookFrom,
                                int rookTo) {
  // Read first: when the king lands on the rook's old square, writing the king's slot there would
  // lose the rook's.
  const int rookSlot = pos.slotAt[rookFrom];
  // The masks are XORed in, so the same ones serve both to castle and to take it back.
  pos.kindSquares[side][KING] ^= path.kingShift;
  pos.kindSquares[side][ROOK] ^= path.rookShift;
  pos.sideSquares[side] ^= path.kingShift ^ path.rookShift;
  // Both old squares are emptied before either piece is placed. If king and rook swap squares 5
  // and 6, clearing afterwards would wipe both off the board.
  pos.pieceAt[kingFrom] = pos.pieceAt[rookFrom] = NO_PIECE;
  pos.colourAt[kingFrom] = pos.colourAt[rookFrom] = NO_COLOUR;
  pos.pieceAt[kingTo] = KING;
  pos.pieceAt[rookTo] = ROOK;
  pos.colourAt[kingTo] = pos.colourAt[rookTo] = side;
  pos.slotAt[kingTo] = 0;
  pos.slotAt[rookTo] = rookSlot;
  pos.pieceSquare[side][0] = kingTo;
  pos.pieceSquare[side][rookSlot] = rookTo;
}

void MakeCastling(int side, int wing) {
  const int king = pos.castling.king[side];
  const CastlingPath& path = pos.castling.paths[side][wing];
  const int rookSlot = pos.slotAt[path.rookFrom];
  pos.movedCount[king]++;
  pos.movedCount[path.rookFrom]++;
  pos.pieceSquareSum[side] += searchBoard.pst[side][0][path.kingTo] - searchBoard.pst[side][0][king] +
                              searchBoard.pst[side][rookSlot][path.rookTo] -
                              searchBoard.pst[side][rookSlot][path.rookFrom];
  ShiftCastlingPieces(side, path, king, path.kingTo, path.rookFrom, path.rookTo);
  pos.hasCastled[side] = 1;
  // The path holds the key change of king and rook together, so no ToggleKey calls are needed.
  pos.hashKey.index ^= path.keyIndexChange;
  pos.hashKey.lock ^= path.keyLockChange;
}

void UnmakeCapture(int side, int from, int to, const HistoryRecord& record) {
  const int opponent = side ^ 1;
  const int piece = pos.pieceAt[to];
  pos.movedCount[from]--;
  pos.movedCount[to]--;
  if (record.capturedPiece == PAWN) pos.pawnsOnFile[opponent][FileOf(to)]++;
  if (piece == PAWN) {
    pos.pawnsOnFile[side][FileOf(to)]--;
    pos.pawnsOnFile[side][FileOf(from)]++;
  }
  // The mover goes back first: MoveBack reads its slot from `to` and empties that square, which
  // the captured piece then fills. In the other order the mover would take the victim's slot.
  MoveBack(side, from, to, piece);
  PutBackCaptured(opponent, to, record.capturedPiece, record.capturedSlot);
}

void UnmakePromotion(int side, int from, int to, bool captures, const HistoryRecord& record) {
  const int opponent = side ^ 1;
  pos.movedCount[from]--;
  pos.pawnsOnFile[side][FileOf(from)]++;
  // MoveBack looks up the promoted kind on `to`, so the caller need not pass it.
  MoveBack(side, from, to, PAWN);
  if (captures) {
    pos.movedCount[to]--;
    PutBackCaptured(opponent, to, record.capturedPiece, record.capturedSlot);
  }
}

void UnmakeEnPassant(int side, int from, int to, const HistoryRecord& record) {
  const int opponent = side ^ 1;
  const int victim = SquareBehind(side, to);
  pos.movedCount[from]--;
  MoveBack(side, from, to, PAWN);
  PutBackCaptured(opponent, victim, PAWN, record.capturedSlot);
  pos.pawnsOnFile[side][FileOf(to)]--;
  pos.pawnsOnFile[side][FileOf(from)]++;
  pos.pawnsOnFile[opponent][FileOf(to)]++;
}

void UnmakeCastling(int side, int wing) {
  const int king = pos.castling.king[side];
  const CastlingPath& path = pos.castling.paths[side][wing];
  pos.movedCount[king]--;
  pos.movedCount[path.rookFrom]--;
  pos.hasCastled[side] = 0;
  // The same shift with origins and destinations exchanged; the rook's slot is then found on
  // path.rookTo.
  ShiftCastlingPieces(side, path, path.kingTo, king, path.rookTo, path.rookFrom);
}

// Only a double step returns a square: White landing on 28 gives 20. The other kinds return 0 for
// none.
int MakeOtherKind(int type, int side, int from, int to, HistoryRecord& record) {
  switch (type) {
    case DOUBLE_STEP: MakeQuiet(side, from, to); return SquareBehind(side, to);
    case CAPTURE: MakeCapture(side, from, to, record); break;
    case PROMOTE_QUEEN:
    case PROMOTE_KNIGHT:
    case PROMOTE_BISHOP:
    // Type 5 minus PROMOTE_QUEEN, which is 4, gives index 1, the knight.
    case PROMOTE_ROOK: MakePromotion(side, from, to, PROMOTED_PIECE[type - PROMOTE_QUEEN], false, record); break;
    case CAPTURE_PROMOTE_QUEEN:
    case CAPTURE_PROMOTE_KNIGHT:
    case CAPTURE_PROMOTE_BISHOP:
    case CAPTURE_PROMOTE_ROOK:
      MakePromotion(side, from, to, PROMOTED_PIECE[type - CAPTURE_PROMOTE_QUEEN], true, record);
      break;
    case EN_PASSANT: MakeEnPassant(side, from, to, record); break;
    case CASTLE_KING_SIDE_TYPE:
    case CASTLE_QUEEN_SIDE_TYPE: MakeCastling(side, type - CASTLE_KING_SIDE_TYPE); break;
    default: break;
  }
  return 0;
}

void UnmakeOtherKind(int type, int side, int from, int to, const HistoryRecord& record) {
  switch (type) {
    case DOUBLE_STEP: UnmakeQuiet(side, from, to); break;
    case CAPTURE: UnmakeCapture(side, from, to, record); break;
    case PROMOTE_QUEEN:
    case PROMOTE_KNIGHT:
    case PROMOTE_BISHOP:
    case PROMOTE_ROOK: UnmakePromotion(side, from, to, false, record); break;
    case CAPTURE_PROMOTE_QUEEN:
    case CAPTURE_PROMOTE_KNIGHT:
    case CAPTURE_PROMOTE_BISHOP:
    case CAPTURE_PROMOTE_ROOK: UnmakePromotion(side, from, to, true, record); break;
    case EN_PASSANT: UnmakeEnPassant(side, from, to, record); break;
    case CASTLE_KING_SIDE_TYPE:
    case CASTLE_QUEEN_SIDE_TYPE: UnmakeCastling(side, type - CASTLE_KING_SIDE_TYPE); break;
    default: break;
  }
}

}  // namespace

int MakeOtherMove(Move move, int side) {
  // The ply advances before the move is made, because the irreversible kinds store gamePly.
  HistoryRecord& record = pos.gameHistory[++pos.gamePly];
  record.move = move;
  const int epSquare = MakeOtherKind(MoveTypeOf(move), side, MoveFrom(move), MoveTo(move), record);
  // Taken after the make, so the record holds the lock of the position the move leads to.
  record.lock = pos.hashKey.lock;
  return epSquare;
}

void UnmakeOtherMove(Move move, int side) {
  // The record stays readable after the decrement, until a later make reuses its place.
  const HistoryRecord& record = pos.gameHistory[pos.gamePly--];
  UnmakeOtherKind(MoveTypeOf(move), side, MoveFrom(move), MoveTo(move), record);
}

bool PlayRootMove(Move move) {
  const Snapshot snapshot = TakeSnapshot();
  const int ep = MakeMove(move, pos.rootSide);
  // Tested while rootSide is still the mover. Side and en passant square change only once the move
  // stands, so a refused move has neither to undo.
  if (IsInCheck(pos.rootSide)) {
    UnmakeMove(move, pos.rootSide);
    RestoreSnapshot(snapshot);
    return false;
  }
  pos.rootEpSquare = ep;
  pos.rootSide ^= 1;
  return true;
}
