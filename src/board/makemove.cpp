#include "board/makemove.h"

#include "board/geometry.h"
#include "board/keys.h"
#include "board/position.h"

namespace {

// Pieces of the promotion types 4..11, in type order.
const int PROMOTED_PIECE[4] = {QUEEN, KNIGHT, BISHOP, ROOK};

struct CastlingMove {
  int kingFrom, kingTo, rookFrom, rookTo;
};
// [side][0 king side, 1 queen side]
const CastlingMove CASTLING_MOVES[2][2] = {
    {{E1, G1, H1, F1}, {E1, C1, A1, D1}},
    {{E8, G8, H8, F8}, {E8, C8, A8, D8}}};

inline void MovePiece(int side, int from, int to, int piece) {
  const int slot = pos.slotAt[from];
  pos.pieceAt[to] = piece;
  pos.colourAt[to] = side;
  pos.slotAt[to] = slot;
  pos.pieceSquare[side][slot] = to;
  pos.pieceAt[from] = NO_PIECE;
  pos.colourAt[from] = NO_COLOUR;
  pos.pieceSquareSum[side] += pst[side][slot][to] - pst[side][slot][from];
}

inline void RemoveCaptured(int opponent, int square, int piece, HistoryRecord& record) {
  const int slot = pos.slotAt[square];
  record.capturedSlot = slot;
  pos.pieceSquareSum[opponent] -= pst[opponent][slot][square];
  pos.pieceSquare[opponent][slot] = CAPTURED_SQUARE;
  ToggleKey(piece, opponent, square, -1);
}

inline void MoveBack(int side, int from, int to, int piece) {
  const int slot = pos.slotAt[to];
  pos.pieceAt[from] = piece;
  pos.colourAt[from] = side;
  pos.colourAt[to] = NO_COLOUR;
  pos.pieceAt[to] = NO_PIECE;
  pos.slotAt[from] = slot;
  pos.pieceSquare[side][slot] = from;
}

void MakeCastling(int side, const CastlingMove& c) {
  const int kingSlot = pos.slotAt[c.kingFrom];
  const int rookSlot = pos.slotAt[c.rookFrom];
  pos.movedCount[c.kingFrom]++;
  pos.movedCount[c.rookFrom]++;
  pos.pieceAt[c.kingFrom] = pos.pieceAt[c.rookFrom] = NO_PIECE;
  pos.colourAt[c.kingFrom] = pos.colourAt[c.rookFrom] = NO_COLOUR;
  pos.pieceAt[c.kingTo] = KING;
  pos.pieceAt[c.rookTo] = ROOK;
  pos.colourAt[c.kingTo] = pos.colourAt[c.rookTo] = side;
  pos.slotAt[c.kingTo] = kingSlot;
  pos.slotAt[c.rookTo] = rookSlot;
  pos.pieceSquare[side][0] = c.kingTo;
  pos.pieceSquare[side][rookSlot] = c.rookTo;
  pos.pieceSquareSum[side] += pst[side][kingSlot][c.kingTo] - pst[side][kingSlot][c.kingFrom] +
                              pst[side][rookSlot][c.rookTo] - pst[side][rookSlot][c.rookFrom];
  pos.hasCastled[side] = 1;
  ToggleKey(KING, side, c.kingFrom, c.kingTo);
  ToggleKey(ROOK, side, c.rookFrom, c.rookTo);
}

void UnmakeCastling(int side, const CastlingMove& c) {
  pos.movedCount[c.kingFrom]--;
  pos.movedCount[c.rookFrom]--;
  pos.hasCastled[side] = 0;
  MoveBack(side, c.kingFrom, c.kingTo, KING);
  MoveBack(side, c.rookFrom, c.rookTo, ROOK);
}

}  // namespace

int MakeMove(Move move, int side) {
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int type = MoveTypeOf(move);
  const int opponent = side ^ 1;
  const int piece = pos.pieceAt[from];
  HistoryRecord& record = pos.gameHistory[++pos.gamePly];
  record.move = move;
  int epSquare = 0;

  switch (type) {
    case DOUBLE_STEP:
      epSquare = side == WHITE ? to - 8 : to + 8;
      [[fallthrough]];
    case ORDINARY_MOVE:
      pos.movedCount[from]++;
      MovePiece(side, from, to, piece);
      ToggleKey(piece, side, from, to);
      if (piece == PAWN) pos.lastIrreversiblePly = pos.gamePly;
      break;
    case PROMOTE_QUEEN:
    case PROMOTE_KNIGHT:
    case PROMOTE_BISHOP:
    case PROMOTE_ROOK: {
      const int promoted = PROMOTED_PIECE[type - PROMOTE_QUEEN];
      pos.movedCount[from]++;
      pos.materialKey[side] += MaterialUnit(promoted, to) - 1;
      pos.pawnsOnFile[side][FileOf(from)]--;
      MovePiece(side, from, to, promoted);
      ToggleKey(PAWN, side, from, -1);
      ToggleKey(promoted, side, to, -1);
      pos.lastIrreversiblePly = pos.gamePly;
      break;
    }
    case CAPTURE_PROMOTE_QUEEN:
    case CAPTURE_PROMOTE_KNIGHT:
    case CAPTURE_PROMOTE_BISHOP:
    case CAPTURE_PROMOTE_ROOK: {
      const int promoted = PROMOTED_PIECE[type - CAPTURE_PROMOTE_QUEEN];
      const int captured = pos.pieceAt[to];
      pos.movedCount[from]++;
      pos.movedCount[to]++;
      pos.materialKey[side] += MaterialUnit(promoted, to) - 1;
      record.capturedPiece = captured;
      pos.materialKey[opponent] -= MaterialUnit(captured, to);
      RemoveCaptured(opponent, to, captured, record);
      pos.pawnsOnFile[side][FileOf(from)]--;
      MovePiece(side, from, to, promoted);
      ToggleKey(PAWN, side, from, -1);
      ToggleKey(promoted, side, to, -1);
      pos.lastIrreversiblePly = pos.gamePly;
      break;
    }
    case EN_PASSANT: {
      const int victim = side == WHITE ? to - 8 : to + 8;
      pos.movedCount[from]++;
      pos.pawnsOnFile[side][FileOf(from)]--;
      pos.pawnsOnFile[side][FileOf(to)]++;
      pos.pawnsOnFile[opponent][FileOf(to)]--;
      pos.pieceAt[victim] = NO_PIECE;
      pos.colourAt[victim] = NO_COLOUR;
      RemoveCaptured(opponent, victim, PAWN, record);
      pos.materialKey[opponent] -= 1;
      MovePiece(side, from, to, PAWN);
      ToggleKey(PAWN, side, from, to);
      pos.lastIrreversiblePly = pos.gamePly;
      break;
    }
    case CAPTURE: {
      const int captured = pos.pieceAt[to];
      pos.movedCount[from]++;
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
      pos.lastIrreversiblePly = pos.gamePly;
      break;
    }
    case CASTLE_KING_SIDE_TYPE:
    case CASTLE_QUEEN_SIDE_TYPE:
      MakeCastling(side, CASTLING_MOVES[side][type - CASTLE_KING_SIDE_TYPE]);
      break;
    default:
      break;
  }
  record.lock = pos.hashKey.lock;
  return epSquare;
}

void UnmakeMove(Move move, int side) {
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int type = MoveTypeOf(move);
  const int opponent = side ^ 1;
  const HistoryRecord& record = pos.gameHistory[pos.gamePly--];

  switch (type) {
    case ORDINARY_MOVE:
    case DOUBLE_STEP:
      pos.movedCount[from]--;
      MoveBack(side, from, to, pos.pieceAt[to]);
      break;
    case PROMOTE_QUEEN:
    case PROMOTE_KNIGHT:
    case PROMOTE_BISHOP:
    case PROMOTE_ROOK:
      pos.movedCount[from]--;
      pos.pawnsOnFile[side][FileOf(from)]++;
      MoveBack(side, from, to, PAWN);
      break;
    case CAPTURE_PROMOTE_QUEEN:
    case CAPTURE_PROMOTE_KNIGHT:
    case CAPTURE_PROMOTE_BISHOP:
    case CAPTURE_PROMOTE_ROOK:
    case CAPTURE: {
      pos.movedCount[from]--;
      pos.movedCount[to]--;
      if (type == CAPTURE) {
        if (record.capturedPiece == PAWN) pos.pawnsOnFile[opponent][FileOf(to)]++;
        if (pos.pieceAt[to] == PAWN) {
          pos.pawnsOnFile[side][FileOf(to)]--;
          pos.pawnsOnFile[side][FileOf(from)]++;
        }
        pos.pieceAt[from] = pos.pieceAt[to];
      } else {
        pos.pieceAt[from] = PAWN;
        pos.pawnsOnFile[side][FileOf(from)]++;
      }
      const int slot = pos.slotAt[to];
      pos.pieceAt[to] = record.capturedPiece;
      pos.colourAt[to] = opponent;
      pos.colourAt[from] = side;
      pos.slotAt[from] = slot;
      pos.pieceSquare[side][slot] = from;
      pos.slotAt[to] = record.capturedSlot;
      pos.pieceSquare[opponent][record.capturedSlot] = to;
      break;
    }
    case EN_PASSANT: {
      const int victim = side == WHITE ? to - 8 : to + 8;
      pos.movedCount[from]--;
      MoveBack(side, from, to, PAWN);
      pos.pieceAt[victim] = PAWN;
      pos.colourAt[victim] = opponent;
      pos.slotAt[victim] = record.capturedSlot;
      pos.pieceSquare[opponent][record.capturedSlot] = victim;
      pos.pawnsOnFile[side][FileOf(to)]--;
      pos.pawnsOnFile[side][FileOf(from)]++;
      pos.pawnsOnFile[opponent][FileOf(to)]++;
      break;
    }
    case CASTLE_KING_SIDE_TYPE:
    case CASTLE_QUEEN_SIDE_TYPE:
      UnmakeCastling(side, CASTLING_MOVES[side][type - CASTLE_KING_SIDE_TYPE]);
      break;
    default:
      break;
  }
}
