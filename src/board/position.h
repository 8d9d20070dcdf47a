// The one game position of the process and its incremental state.
#pragma once
#include "board/castling.h"
#include "board/geometry.h"
#include "board/materialkey.h"
#include "board/squareset.h"
#include "board/types.h"

constexpr int CAPTURED_SQUARE = -99;  // pieceSquare of a slot whose piece was captured
constexpr int SLOTS_PER_SIDE = 16;
// Room for a game of more than 3,000 plies after any FEN, and the deepest search line after it.
constexpr int GAME_HISTORY_SIZE = 4096;

struct HashKey {
  uint32_t index;  // chooses a bucket or cache entry
  uint32_t lock;   // stored and compared
};

struct HistoryRecord {
  uint32_t move;
  uint32_t lock;
  int32_t capturedPiece;
  int32_t capturedSlot;
};

struct Position {
  // The board arrays again as square sets, kept beside them by every change.
  SquareSet sideSquares[2];     // by side
  SquareSet kindSquares[2][7];  // by side and piece code
  int pieceAt[64];
  int colourAt[64];                    // NO_COLOUR exactly where pieceAt is NO_PIECE
  int pieceSquare[2][SLOTS_PER_SIDE];  // slot 0 is the king
  int slotCount[2];
  int slotAt[64];
  int movedCount[64];  // castling needs 0 on the king's and rook's home squares
  uint32_t materialKey[2];
  int pawnsOnFile[2][8];
  HashKey hashKey;
  int pieceSquareSum[2];
  int hasCastled[2];
  int rootSide;
  int rootEpSquare;
  int gamePly;
  int lastIrreversiblePly;
  // Game stages that the evaluation computes from the material: 0 with all pieces on the board to
  // 10 in a bare endgame. A set-up makes both -1, so that the next computation is never skipped.
  int stage = -1;
  int kingActivityStage = -1;
  // The home squares of the castling kings and rooks, set up with the rights; kept apart from the
  // fields that every move touches.
  CastlingLayout castling;
  HistoryRecord gameHistory[GAME_HISTORY_SIZE];
};

extern Position pos;

inline SquareSet OccupiedSquares() { return pos.sideSquares[WHITE] | pos.sideSquares[BLACK]; }

// The scalar words that UnmakeMove leaves to its caller.
struct Snapshot {
  int pieceSquareSum[2];
  uint32_t materialKey[2];
  HashKey hashKey;
  int lastIrreversiblePly;
};

inline Snapshot TakeSnapshot() {
  return Snapshot{{pos.pieceSquareSum[0], pos.pieceSquareSum[1]},
                  {pos.materialKey[0], pos.materialKey[1]},
                  pos.hashKey,
                  pos.lastIrreversiblePly};
}

inline void RestoreSnapshot(const Snapshot& snapshot) {
  pos.pieceSquareSum[0] = snapshot.pieceSquareSum[0];
  pos.pieceSquareSum[1] = snapshot.pieceSquareSum[1];
  pos.materialKey[0] = snapshot.materialKey[0];
  pos.materialKey[1] = snapshot.materialKey[1];
  pos.hashKey = snapshot.hashKey;
  pos.lastIrreversiblePly = snapshot.lastIrreversiblePly;
}
