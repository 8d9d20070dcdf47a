// qel-perft [--chess960] DEPTH [FEN]: counts the leaf nodes of the legal move tree with the
// engine's own generator and make/unmake, per root move in generator order, then the total and the
// speed. With --chess960 castling is written as the king taking its own rook.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/options.h"
#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movestack.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "board/position.h"
#include "board/setup.h"
#include "search/startup.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--chess960") == 0) {
    options.chess960 = true;
    argv++;
    argc--;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: qel-perft [--chess960] DEPTH [FEN]\n");
    return 2;
  }
  const int depth = std::atoi(argv[1]);
  const int maxDepth = MOVE_STACK_SIZE / MAX_LIST_ENTRIES - 1;
  if (depth < 1 || depth > maxDepth) {
    std::fprintf(stderr, "DEPTH must be 1 to %d\n", maxDepth);
    return 2;
  }
  const char* fen = argc == 3 ? argv[2] : START_FEN;
  const char* reason = nullptr;
  if (!FenFitsBoard(fen, &reason)) {
    std::fprintf(stderr, "cannot set up this position: %s\n", reason);
    return 2;
  }
  InitTables();
  SetupFromFen(fen);
  const int side = pos.rootSide;

  const auto start = std::chrono::steady_clock::now();
  MoveEntry* list = searchBoard.moveStack;
  const int entries = GenerateMoves(list, side, 1, pos.rootEpSquare);
  uint64_t total = 0;
  for (int i = 0; i < entries - 1; i++) {
    const Move move = list[i].move;
    const Snapshot snapshot = TakeSnapshot();
    const int nextEp = MakeMove(move, side);
    if (!IsInCheck(side)) {
      const uint64_t nodes = depth == 1 ? 1 : Perft(list + entries, side ^ 1, nextEp, depth - 1);
      std::printf("%s: %" PRIu64 "\n", MoveToText(move, side), nodes);
      total += nodes;
    }
    UnmakeMove(move, side);
    RestoreSnapshot(snapshot);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("\nNodes searched: %" PRIu64 "\n", total);
  std::fprintf(stderr, "time %.3f s, %.0f nodes per second\n", seconds, seconds > 0 ? total / seconds : 0.0);
  return 0;
}
