// The Modern search's move ordering: the table move, captures that do not lose material, the
// killers and the counter-move, the quiet moves by their histories, then the captures that lose
// material; and the histories' training.
#pragma once
#include <cstdint>

#include "board/movestack.h"
#include "board/position.h"
#include "board/types.h"
#include "search/modern/tree.h"

constexpr int32_t TABLE_MOVE_SCORE = 2000000000;
constexpr int32_t GOOD_CAPTURE_SCORE = 1000000000;
constexpr int32_t KILLER1_SCORE = 900000002;
constexpr int32_t KILLER2_SCORE = 900000001;
constexpr int32_t COUNTER_MOVE_SCORE = 900000000;
constexpr int32_t BAD_CAPTURE_SCORE = -900000000;

inline int CapturedKind(Move move) { return MoveTypeOf(move) == EN_PASSANT ? PAWN : pos.pieceAt[MoveTo(move)]; }

inline bool IsQueenPromotion(Move move) {
  return MoveTypeOf(move) == PROMOTE_QUEEN || MoveTypeOf(move) == CAPTURE_PROMOTE_QUEEN;
}

inline bool IsPromotion(Move move) {
  return MoveTypeOf(move) >= PROMOTE_QUEEN && MoveTypeOf(move) <= CAPTURE_PROMOTE_ROOK;
}

inline Move PreviousMove() { return pos.gameHistory[pos.gamePly].move; }

// Before the move is made: the piece that moves and where to.
inline PlyMove MoveAtPly(Move move) { return PlyMove{pos.pieceAt[MoveFrom(move)], MoveTo(move)}; }

// Ordering scores for the `count` moves of the list at `ply`.
void ScoreMoves(const ModernTree& tree, MoveEntry* list, int count, int side, int ply, Move tableMove);
// The best of the entries from `next` on, swapped to `next`.
MoveEntry PickNext(MoveEntry* list, int next, int count);
// A quiet move refuted the position: it becomes a killer and the counter to the last move, and
// gains in history while the quiet moves tried before it lose.
void RewardQuiet(ModernTree& tree, int side, int ply, int depth, Move move, const Move* tried, int triedCount);
// At the start of a search: what the last search learnt still counts, half as much; no killers.
void AgeHistories(ModernTree& tree);
