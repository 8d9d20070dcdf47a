#include "frontend/query.h"

#include <cstdio>
#include <initializer_list>

#include "base/options.h"
#include "base/output.h"
#include "board/keys.h"
#include "board/movestack.h"
#include "board/movetext.h"
#include "board/setup.h"
#include "search/report.h"
#include "search/transtable.h"

namespace {

// Room for the longest answer: the move and two scores' worth of words.
constexpr int ANSWER_MAX = 96;

struct QueryBoard {
  int pieceAt[64];
  int colourAt[64];
  int sideToMove;
  CastlingLayout castling;  // for the text of a castling move
};

// The first 'w' or 'b' after the placement names the side to move, white without one; the
// castling field follows it as in a set-up.
void ReadQueryBoard(const char* text, QueryBoard& board) {
  text = ReadPlacement(text, board.pieceAt, board.colourAt);
  board.sideToMove = WHITE;
  board.castling = StandardCastling(false);
  for (; *text; text++)
    if (*text == 'w' || *text == 'b') {
      board.sideToMove = *text == 'w' ? WHITE : BLACK;
      if (text[1]) ReadCastlingField(text + 2, board.pieceAt, board.colourAt, board.castling);
      return;
    }
}

// The same two words the engine keeps for its own position: the placement only.
HashKey QueryKey(const QueryBoard& board) {
  HashKey key{0, 0};
  for (int square = 0; square < 64; square++)
    if (board.pieceAt[square] != NO_PIECE) {
      const HashKey& pair = PieceKey(board.colourAt[square], board.pieceAt[square], square);
      key.index ^= pair.index;
      key.lock ^= pair.lock;
    }
  return key;
}

// Every field is read once into the answer: the searches of all processes may be writing the
// entry meanwhile.
void BuildAnswer(const QueryBoard& board, char* answer, int room) {
  std::snprintf(answer, size_t(room), "response position noinformation");
  if (transTables.transBuckets == 0) return;  // no tables before "uci"
  const HashKey key = QueryKey(board);
  const TransBucket& bucket = transTables.transTable[board.sideToMove][BucketNumber(key.index)];
  Move move = NO_MOVE;
  int upper = NO_UPPER_BOUND;
  int lower = NO_LOWER_BOUND;
  for (const TransEntry* entry : {&bucket.first, &bucket.second})
    if (entry->lock == key.lock) {
      move = entry->move;
      upper = entry->upper;
      lower = entry->lower;
    }
  if (move == NO_MOVE) return;

  // Both bounds known: the lower one, without a bound word.
  char score[48] = "";
  const bool hasLower = lower != NO_LOWER_BOUND;
  if (hasLower || upper != NO_UPPER_BOUND) {
    char text[24];
    ScoreWords(hasLower ? lower : upper, text, sizeof text);
    const char* word = !hasLower ? " upperbound" : upper == NO_UPPER_BOUND ? " lowerbound" : "";
    std::snprintf(score, sizeof score, "score %s%s ", text, word);
  }
  std::snprintf(answer, size_t(room), "response position move %s  %s",
                MoveToText(move, board.sideToMove, board.castling), score);
}

}  // namespace

void AnswerPositionQuery(const char* text) {
  QueryBoard board;
  ReadQueryBoard(text, board);
  char answer[ANSWER_MAX];
  BuildAnswer(board, answer, sizeof answer);
  if (context.isMaster) SendLine("%s", answer);
}
