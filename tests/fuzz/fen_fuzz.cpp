// The FEN reader and the position command: any text as a "position" line (or as the FEN of one),
// then every move of the position made and taken back against a board rebuilt from scratch, the
// position query, and the start of a search.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/options.h"
#include "base/pattern.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evalcache.h"
#include "frontend/go_command.h"
#include "frontend/position_command.h"
#include "frontend/query.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "search/limits.h"
#include "search/sharedtables.h"
#include "search/clockplan.h"
#include "search/transtable.h"

namespace {

int KingsOnBoard() {
  int kings = 0;
  for (int square = 0; square < 64; square++) kings += pos.pieceAt[square] == KING;
  return kings;
}

bool SameBoard(const Position& a, const Position& b) {
  return std::memcmp(a.pieceAt, b.pieceAt, sizeof a.pieceAt) == 0 &&
         std::memcmp(a.colourAt, b.colourAt, sizeof a.colourAt) == 0 &&
         std::memcmp(a.pawnsOnFile, b.pawnsOnFile, sizeof a.pawnsOnFile) == 0 &&
         a.materialKey[WHITE] == b.materialKey[WHITE] && a.materialKey[BLACK] == b.materialKey[BLACK] &&
         a.hashKey.index == b.hashKey.index && a.hashKey.lock == b.hashKey.lock;
}

// Make keeps the keys and counts that a rebuild from the squares gives; only a move onto a king
// (possible where the side not to move is in check) takes one off the board; unmake restores all.
void CheckEveryMove() {
  static Position before;
  static Position made;
  before = pos;
  const int side = pos.rootSide;
  MoveEntry list[MAX_LIST_ENTRIES];
  GenerateMoves(list, side, 1, pos.rootEpSquare);
  for (const MoveEntry* entry = list; entry->score != SENTINEL_SCORE; entry++) {
    const Move move = entry->move;
    const bool takesKing = pos.pieceAt[MoveTo(move)] == KING;
    const Snapshot snapshot = TakeSnapshot();
    MakeMove(move, side);
    made = pos;
    RebuildDerivedState();
    Expect(SameBoard(pos, made), "incremental state differs from the rebuilt one");
    Expect(takesKing || KingsOnBoard() == 2, "a move took a king off the board");
    pos = made;
    UnmakeMove(move, side);
    RestoreSnapshot(snapshot);
    Expect(SameBoard(pos, before), "unmake did not restore the position");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareFuzzProcess();
  std::snprintf(context.instanceName, sizeof context.instanceName, "%d", ProcessId());
  if (!CreateTables(0)) std::abort();
  std::atexit(ReleaseSharedTables);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One line as the command loop would pass it: no line end inside, at most a line's length.
  std::string text = TextOf(data, size);
  text = text.substr(0, text.find_first_of(std::string("\n\r\0", 3)));
  if (text.size() > LINE_BUFFER_MAX) return 0;
  const std::string line = text.starts_with("position") ? text : "position fen " + text;
  // Each input from the same state: the start position, empty tables, no book.
  options = EngineOptions{};
  options.ownBook = false;
  limits = SearchLimits{};
  clockPlan = ClockPlan{};
  ClearEvalCaches();
  ClearTransTables();
  HandlePosition("position startpos");
  HandlePosition(line.c_str());
  CheckEveryMove();
  AnswerPositionQuery(text.c_str());
  // Up to the first periodic check: the root's bisection can climb one point a search for a long
  // time in a wild position, even at depth 1.
  HandleGo("go nodes 1");
  return 0;
}
