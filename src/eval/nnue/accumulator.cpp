/*
 * Records the piece changes of each move cheaply and leaves the first-layer arithmetic until a
 * score is asked for. PushMoveChanges reads the board before the move is played and fills the next
 * ply's record, while PopChanges steps back to earlier records, whose finished sums stay usable.
 * ComputeCurrentAccumulator walks back to a ply it can start from, then either replays the records
 * or rereads the board. These steps share one global stack, so pushes and pops must pair with
 * moves played and taken back.
 */
#include "eval/nnue/accumulator.h"

#include <bit>
#include <cstring>

#include "base/check.h"
#include "board/position.h"
#include "board/squareset.h"

AccumulatorStack accumulators;

namespace {

// Pieces of the promotion types, in type order from PROMOTE_QUEEN and from CAPTURE_PROMOTE_QUEEN.
const int PROMOTED_PIECE[4] = {QUEEN, KNIGHT, BISHOP, ROOK};

inline void Added(Accumulator& record, int colour, int piece, int square) {
  record.added[record.addedCount++] = PieceChange{uint8_t(colour), uint8_t(piece), uint8_t(square)};
}

inline void Removed(Accumulator& record, int colour, int piece, int square) {
  record.removed[record.removedCount++] = PieceChange{uint8_t(colour), uint8_t(piece), uint8_t(square)};
}

// The weights lie input by input, NETWORK_HIDDEN values each. A white pawn on e2 (12) seen by
// black is input 384 + 0 + (12 ^ 56 = 52) = 436, so its column starts at 436 * 256 = 111616.
inline const int16_t* Column(int viewer, const PieceChange& change) {
  return network.ftWeights + FeatureIndex(viewer, change.colour, change.piece, change.square) * NETWORK_HIDDEN;
}

// The next ply's record, empty and not worked out; past the stack, the last record stands for
// every deeper ply and is read from the board.
Accumulator& NextRecord() {
  // The depth keeps counting past the stack, so that as many pops lead back to the right ply; only
  // the index is capped.
  const int ply = ++accumulators.depth;
  Accumulator& record = accumulators.plies[ply < ACCUMULATOR_PLIES ? ply : ACCUMULATOR_PLIES - 1];
  record.computed = false;
  record.fromBoard = ply >= ACCUMULATOR_PLIES - 1;
  record.addedCount = record.removedCount = 0;
  return record;
}

void ApplyChanges(const Accumulator& before, Accumulator& after) {
  const NetworkKernels& kernels = *networkInUse.kernels;
  for (int viewer = WHITE; viewer <= BLACK; viewer++) {
    const int16_t* added[2];
    const int16_t* removed[2];
    for (int i = 0; i < after.addedCount; i++) added[i] = Column(viewer, after.added[i]);
    for (int i = 0; i < after.removedCount; i++) removed[i] = Column(viewer, after.removed[i]);
    kernels.update(after.sums[viewer], before.sums[viewer], added, after.addedCount, removed, after.removedCount);
  }
  after.computed = true;
}

}  // namespace

void ResetAccumulators() {
  accumulators.depth = 0;
  Accumulator& root = accumulators.plies[0];
  root.computed = false;
  root.fromBoard = true;
  root.addedCount = root.removedCount = 0;
}

void PushMoveChanges(Move move, int side) {
  Accumulator& record = NextRecord();
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int type = MoveTypeOf(move);
  const int opponent = side ^ 1;
  switch (type) {
    case CASTLE_KING_SIDE_TYPE:
    case CASTLE_QUEEN_SIDE_TYPE: {
      // The squares come from the layout (Chess960 included); a piece that stays where it is is
      // taken off and put back.
      const CastlingPath& path = pos.castling.paths[side][type - CASTLE_KING_SIDE_TYPE];
      // For a king that starts on its target square, the same column is subtracted and added,
      // which cancels out exactly.
      Removed(record, side, KING, pos.castling.king[side]);
      Removed(record, side, ROOK, path.rookFrom);
      Added(record, side, KING, path.kingTo);
      Added(record, side, ROOK, path.rookTo);
      return;
    }
    case EN_PASSANT:
      // The captured pawn is not on the target square: white capturing to e6 (44) removes the pawn
      // on e5 (36).
      Removed(record, opponent, PAWN, side == WHITE ? to - 8 : to + 8);
      Removed(record, side, PAWN, from);
      Added(record, side, PAWN, to);
      return;
    // The victim is still on its square because the move has not been played; the capturing piece
    // itself is recorded after the switch.
    case CAPTURE: Removed(record, opponent, pos.pieceAt[to], to); break;
    case PROMOTE_QUEEN:
    case PROMOTE_KNIGHT:
    case PROMOTE_BISHOP:
    case PROMOTE_ROOK:
      Removed(record, side, PAWN, from);
      Added(record, side, PROMOTED_PIECE[type - PROMOTE_QUEEN], to);
      return;
    case CAPTURE_PROMOTE_QUEEN:
    case CAPTURE_PROMOTE_KNIGHT:
    case CAPTURE_PROMOTE_BISHOP:
    case CAPTURE_PROMOTE_ROOK:
      Removed(record, opponent, pos.pieceAt[to], to);
      Removed(record, side, PAWN, from);
      Added(record, side, PROMOTED_PIECE[type - CAPTURE_PROMOTE_QUEEN], to);
      return;
    default: break;
  }
  const int piece = pos.pieceAt[from];
  Removed(record, side, piece, from);
  Added(record, side, piece, to);
}

void PushNullMove() { NextRecord(); }

void PopChanges() {
  QEL_ASSERT(accumulators.depth > 0);
  if (accumulators.depth > 0) accumulators.depth--;
  // The last record may hold a deeper ply than the one it stands for again.
  if (accumulators.depth >= ACCUMULATOR_PLIES - 1) {
    Accumulator& last = accumulators.plies[ACCUMULATOR_PLIES - 1];
    last.computed = false;
    last.fromBoard = true;
  }
}

void RefreshAccumulator(Accumulator& accumulator) {
  const NetworkKernels& kernels = *networkInUse.kernels;
  PieceChange pieces[2 * SLOTS_PER_SIDE];
  int count = 0;
  for (int colour = WHITE; colour <= BLACK; colour++)
    for (int piece = PAWN; piece <= KING; piece++)
      ForEachSquare(pos.kindSquares[colour][piece], [&](int square) {
        // The bound keeps a board with too many pieces from writing past the array.
        if (count < 2 * SLOTS_PER_SIDE) pieces[count++] = PieceChange{uint8_t(colour), uint8_t(piece), uint8_t(square)};
      });
  for (int viewer = WHITE; viewer <= BLACK; viewer++) {
    const int16_t* columns[2 * SLOTS_PER_SIDE];
    for (int i = 0; i < count; i++) columns[i] = Column(viewer, pieces[i]);
    // A full read starts from the biases and adds one column per piece, with nothing to remove.
    kernels.update(accumulator.sums[viewer], network.ftBias, columns, count, nullptr, 0);
  }
  accumulator.computed = true;
}

bool SumsMatchTheBoard(const Accumulator& accumulator) {
  static Accumulator fresh;
  RefreshAccumulator(fresh);
  return std::memcmp(fresh.sums, accumulator.sums, sizeof fresh.sums) == 0;
}

Accumulator& ComputeCurrentAccumulator() {
  const int ply = CurrentPly();
  Accumulator& current = accumulators.plies[ply];
  // Back to the nearest ply with its sums, counting the columns on the way; the board costs a
  // column a piece.
  int base = ply;
  int columns = 0;
  // Stops at finished sums, at a record that must be read from the board, or at the root, whose
  // own changes are never counted.
  while (base > 0 && !accumulators.plies[base].computed && !accumulators.plies[base].fromBoard) {
    columns += accumulators.plies[base].addedCount + accumulators.plies[base].removedCount;
    base--;
  }
  const int pieces = std::popcount(OccupiedSquares());
  // With 32 pieces and quiet moves of two columns each, 15 plies back cost 30 columns and are
  // replayed; 16 cost 32 and the board is read instead. A refresh fills the current ply only.
  if (!accumulators.plies[base].computed || columns >= pieces) {
    RefreshAccumulator(current);
  } else {
    // Goes upwards because each ply needs the finished sums of the one before. The plies between
    // keep their sums too, so other lines branching from them can start there.
    for (int next = base + 1; next <= ply; next++) ApplyChanges(accumulators.plies[next - 1], accumulators.plies[next]);
  }
  return current;
}
