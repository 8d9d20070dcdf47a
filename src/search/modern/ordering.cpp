/*
 * Ranks the moves of a node and learns from the quiet moves that refute one. ScoreMoves puts each
 * move in a fixed score band or, for ordinary quiet moves, sums three histories; PickNext then
 * hands the moves out best first. RewardQuiet trains the same histories, killers and counter moves
 * that ScoreMoves reads, so cut-offs in one part of the tree reorder others. The follow-up
 * histories are found through tree.played, whose entries for the two plies above must be set
 * before either is called.
 */
#include "search/modern/ordering.h"

#include <algorithm>
#include <cstdlib>

#include "board/exchange.h"
#include "search/modern/tunables.h"

namespace {

// The histories after the opponent's last move and after the side's own move before it.
struct FollowUps {
  const FollowUpHistory* afterReply;
  const FollowUpHistory* afterOwn;
};

// Needs ply 2 or more. At ply 2 the side's own earlier move is played[0], which PrepareTree fills
// with an empty entry.
inline FollowUps FollowUpsAt(const ModernTree& tree, int side, int ply) {
  const PlyMove& reply = tree.played[ply - 1];
  const PlyMove& own = tree.played[ply - 2];
  return FollowUps{&tree.followUps[side][reply.piece][reply.to], &tree.followUps[side][own.piece][own.to]};
}

// History and both follow-up histories of a quiet move.
inline int QuietScore(const ModernTree& tree, int side, const FollowUps& followUps, Move move) {
  // The piece is read from the board, so the move must not have been made yet.
  const int piece = pos.pieceAt[MoveFrom(move)];
  const int to = MoveTo(move);
  return tree.history[side][move & 4095] + (*followUps.afterReply)[piece][to] + (*followUps.afterOwn)[piece][to];
}

// Moves the counter towards the bonus's sign, the less the nearer it is to the bound already.
template <typename Counter>
void AddBonus(Counter& counter, int bonus) {
  // With a bound of 1000, a counter at 500 and a bonus of 100 give 500 + 100 - 50 = 550, while a
  // bonus of -100 gives 500 - 100 - 50 = 350. At 1000 a positive bonus adds nothing, so counters
  // stay in range as long as no bonus exceeds the bound.
  counter = Counter(counter + bonus - counter * std::abs(bonus) / tunables.historyMax);
}

void AddHistory(ModernTree& tree, int side, int ply, Move move, int bonus) {
  const int piece = pos.pieceAt[MoveFrom(move)];
  const int to = MoveTo(move);
  const PlyMove& reply = tree.played[ply - 1];
  const PlyMove& own = tree.played[ply - 2];
  AddBonus(tree.history[side][move & 4095], bonus);
  AddBonus(tree.followUps[side][reply.piece][reply.to][piece][to], bonus);
  AddBonus(tree.followUps[side][own.piece][own.to][piece][to], bonus);
}

}  // namespace

void ScoreMoves(const ModernTree& tree, MoveEntry* list, int count, int side, int ply, Move tableMove) {
  const Move* killer = tree.killers[ply];
  const Move counter = tree.counterMoves[side][PreviousMove() & 4095];
  const FollowUps followUps = FollowUpsAt(tree, side, ply);
  for (MoveEntry* entry = list; entry < list + count; entry++) {
    const Move move = entry->move;
    if (move == tableMove) {
      entry->score = TABLE_MOVE_SCORE;
    } else if (move >= FIRST_LOUD_MOVE) {
      // Most valuable victim first, least valuable attacker among equals.
      const int order = 8 * pieceValue[CapturedKind(move)] - pos.pieceAt[MoveFrom(move)];
      // Promotions to anything but a queen go with the losing captures.
      const bool good = (!IsPromotion(move) || IsQueenPromotion(move)) && StaticExchange(move, side) >= 0;
      entry->score = (good ? GOOD_CAPTURE_SCORE : BAD_CAPTURE_SCORE) + order;
    } else if (move == killer[0]) {
      entry->score = KILLER1_SCORE;
    } else if (move == killer[1]) {
      entry->score = KILLER2_SCORE;
    } else if (move == counter) {
      entry->score = COUNTER_MOVE_SCORE;
    } else {
      entry->score = QuietScore(tree, side, followUps, move);
    }
  }
}

// One selection step instead of a full sort, as a cut-off often leaves the rest unused. Callers
// must pass `next` rising from 0, because the entries before it have been handed out.
MoveEntry PickNext(MoveEntry* list, int next, int count) {
  int best = next;
  for (int i = next + 1; i < count; i++)
    if (list[i].score > list[best].score) best = i;
  std::swap(list[next], list[best]);
  return list[next];
}

void RewardQuiet(ModernTree& tree, int side, int ply, int depth, Move move, const Move* tried, int triedCount) {
  Move* killer = tree.killers[ply];
  // The test keeps the two killers different: rewarding the first one again changes nothing.
  if (killer[0] != move) {
    killer[1] = killer[0];
    killer[0] = move;
  }
  // The refuting move must be taken back by now, or PreviousMove would return that move itself.
  tree.counterMoves[side][PreviousMove() & 4095] = move;
  const int bonus = std::min(tunables.historyBonusPerDepth * depth * depth, tunables.historyBonusMax);
  AddHistory(tree, side, ply, move, bonus);
  for (int i = 0; i < triedCount; i++)
    if (tried[i] != move) AddHistory(tree, side, ply, tried[i], -bonus);
}

void AgeHistories(ModernTree& tree) {
  for (auto& sideHistory : tree.history)
    for (int32_t& counter : sideHistory) counter /= 2;
  // The five dimensions are walked as one flat array. Halving keeps the sign and lets new results
  // outweigh old ones sooner.
  int16_t* followUp = &tree.followUps[0][0][0][0][0];
  for (size_t i = 0; i < sizeof tree.followUps / sizeof *followUp; i++) followUp[i] /= 2;
  for (auto& killer : tree.killers) killer[0] = killer[1] = NO_MOVE;
}
