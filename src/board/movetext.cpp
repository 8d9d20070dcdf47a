#include "board/movetext.h"

#include <cstring>

#include "board/movegen.h"
#include "board/movestack.h"

const char* MoveToText(Move move, int side) {
  static char text[6];
  if (move == CASTLE_KING_SIDE) return std::strcpy(text, side == WHITE ? "e1g1" : "e8g8");
  if (move == CASTLE_QUEEN_SIDE) return std::strcpy(text, side == WHITE ? "e1c1" : "e8c8");
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  text[0] = char('a' + FileOf(from));
  text[1] = char('1' + RankOf(from));
  text[2] = char('a' + FileOf(to));
  text[3] = char('1' + RankOf(to));
  text[4] = '\0';
  if (move >= FIRST_LOUD_MOVE && move < 0xC0000) {
    static const char PROMOTION_LETTERS[4] = {'q', 'n', 'b', 'r'};
    text[4] = PROMOTION_LETTERS[(MoveTypeOf(move) - PROMOTE_QUEEN) & 3];
    text[5] = '\0';
  }
  return text;
}

int ParseMoveText(const char* text, int side, int epSquare, Move& move) {
  GenerateMoves(searchBoard.moveStack, side, 1, epSquare);
  // Every move has a text of its own, so the order of the list does not matter.
  for (const MoveEntry* entry = searchBoard.moveStack; entry->score != SENTINEL_SCORE; entry++)
    if (std::strcmp(MoveToText(entry->move, side), text) == 0) {
      move = entry->move;
      return 1;
    }
  return 0;
}
