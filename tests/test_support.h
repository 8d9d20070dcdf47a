// Helpers shared by the board and move ordering tests.
#pragma once

#include <string>

#include "board/movegen.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/setup.h"
#include "search/startup.h"

constexpr char KIWIPETE_FEN[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Builds the geometry tables on first use, then loads the position.
inline void LoadFen(const char* fen) {
  static bool tablesBuilt = false;
  if (!tablesBuilt) InitTables();
  tablesBuilt = true;
  SetupFromFen(fen);
}

constexpr int SquareOf(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

inline std::string SquareName(int square) { return {char('a' + FileOf(square)), char('1' + RankOf(square))}; }

// The texts of the entries before the sentinel, separated by blanks.
inline std::string ListText(const MoveEntry* list, int side) {
  std::string text;
  for (; list->score != SENTINEL_SCORE; list++) {
    if (!text.empty()) text += ' ';
    text += MoveToText(list->move, side);
  }
  return text;
}

// The generated move of the loaded position with this text, NO_MOVE if there is none.
inline Move FindMove(const char* text) {
  Move move = NO_MOVE;
  ParseMoveText(text, pos.rootSide, pos.rootEpSquare, move);
  return move;
}
