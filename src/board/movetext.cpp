/*
 * Writes moves as coordinate text and reads them back by comparing the input with the text of each
 * generated move, without testing king safety.
 */
#include "board/movetext.h"

#include <cstring>

#include "base/options.h"
#include "board/movegen.h"
#include "board/movestack.h"

const char* MoveToText(Move move, int side, const CastlingLayout& castling) {
  // Shared by all calls: the next one overwrites the text, so use or copy it first.
  static char text[6];
  if (move == CASTLE_KING_SIDE || move == CASTLE_QUEEN_SIDE) {
    WriteCastlingText(castling, side, move == CASTLE_KING_SIDE ? KING_SIDE : QUEEN_SIDE, options.chess960, text);
    return text;
  }
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  text[0] = char('a' + FileOf(from));
  text[1] = char('1' + RankOf(from));
  text[2] = char('a' + FileOf(to));
  text[3] = char('1' + RankOf(to));
  text[4] = '\0';
  if (move >= FIRST_LOUD_MOVE && move < 0xC0000) {
    static const char PROMOTION_LETTERS[4] = {'q', 'n', 'b', 'r'};
    // Quiet and capturing promotions share the letters: types 5 and 9 both give index 1, 'n'.
    text[4] = PROMOTION_LETTERS[(MoveTypeOf(move) - PROMOTE_QUEEN) & 3];
    text[5] = '\0';
  }
  return text;
}

int ParseMoveText(const char* text, int side, int epSquare, Move& move) {
  // Overwrites the move stack from its start, so this must not run during a search.
  GenerateMoves(searchBoard.moveStack, side, 1, epSquare);
  // Every move has a text of its own, so the order of the list does not matter.
  for (const MoveEntry* entry = searchBoard.moveStack; entry->score != SENTINEL_SCORE; entry++)
    if (std::strcmp(MoveToText(entry->move, side), text) == 0) {
      move = entry->move;
      return 1;
    }
  return 0;
}
