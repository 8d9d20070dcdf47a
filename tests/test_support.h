// Helpers shared by the board and move ordering tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/movestack.h"
#include "board/perft.h"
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

// A position and its perft counts at depth 1, 2, ...
struct PerftCase {
  const char* fen;
  std::vector<uint64_t> nodesByDepth;
};

inline void ExpectPerftCounts(const std::vector<PerftCase>& cases) {
  for (const PerftCase& c : cases)
    for (size_t depth = 1; depth <= c.nodesByDepth.size(); depth++) {
      LoadFen(c.fen);
      const uint64_t nodes = Perft(searchBoard.moveStack, pos.rootSide, pos.rootEpSquare, int(depth));
      EXPECT_EQ(nodes, c.nodesByDepth[depth - 1]) << c.fen << " depth " << depth;
      // A tree that is already wrong only grows slower and stranger further down.
      if (nodes != c.nodesByDepth[depth - 1]) break;
    }
}
