/*
 * Filters the legal root moves through the Syzygy ranking and the "searchmoves" text.
 * ListRootMoves asks SearchMovesAllow about each generated move, and SetFallbackMove takes the
 * first one left. That answer goes into the shared root state, as move and as text.
 */
#include "search/rootmoves.h"

#include <cstring>

#include "board/movegen.h"
#include "board/movetext.h"
#include "search/limits.h"
#include "search/searchstate.h"
#include "tablebase/syzygy.h"

bool ListHasWord(const char* list, const char* word) {
  const size_t length = std::strlen(word);
  for (const char* found = std::strstr(list, word); found; found = std::strstr(found + 1, word)) {
    // Only whole words count: "e7e8" found inside "e7e8q" fails endsWord, and the scan resumes one
    // character on.
    const bool startsWord = found == list || found[-1] == ' ';
    const bool endsWord = found[length] == '\0' || found[length] == ' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

bool SearchMovesAllow(Move move, int side) {
  return SyzygyRootKeeps(move) && (!limits.searchMoves[0] || ListHasWord(limits.searchMoves, MoveToText(move, side)));
}

int ListRootMoves(int side, int rootEp, Move (&moves)[MAX_LEGAL_MOVES]) {
  Move legal[MAX_LEGAL_MOVES];
  const int count = ListLegalMoves(side, rootEp, legal);
  int allowed = 0;
  for (int i = 0; i < count; i++)
    if (SearchMovesAllow(legal[i], side)) moves[allowed++] = legal[i];
  return allowed;
}

int SetFallbackMove(int side, int rootEp) {
  Move moves[MAX_LEGAL_MOVES];
  const int allowed = ListRootMoves(side, rootEp, moves);
  root.bestMove = allowed > 0 ? moves[0] : NO_MOVE;
  // The filters left nothing: the unfiltered list overwrites moves, yet the count returned stays
  // 0.
  if (allowed == 0 && ListLegalMoves(side, rootEp, moves) > 0) root.bestMove = moves[0];
  std::strcpy(root.bestMoveText, root.bestMove != NO_MOVE ? MoveToText(root.bestMove, side) : NULL_MOVE_TEXT);
  root.ponderMoveText[0] = '\0';
  return allowed;
}
