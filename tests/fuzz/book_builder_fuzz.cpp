// The book builder: any bytes as a PGN file, the book written, and the engine's lookup of the
// start position (either side to move) in it: what the builder writes names legal moves only.
#include <cstdint>
#include <string>

#include "base/options.h"
#include "board/movegen.h"
#include "board/position.h"
#include "book/book.h"
#include "bookbuild/builder.h"
#include "frontend/position_command.h"
#include "fuzz_support.h"
#include "search/clockplan.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareFuzzProcess();
  ClearHistory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartBook(BookSettings{});
  ReadGames("fuzz.pgn", TextOf(data, size));
  Expect(WriteBook(BOOK_FILE_NAME), "the book could not be written");
  options = EngineOptions{};
  clockPlan.timeMode = CLOCK_MODE;
  clockPlan.maxDepth = MAX_DEPTH_LIMIT;
  for (const char* position : {"position startpos", "position startpos moves e2e4"}) {
    HandlePosition(position);
    bookState.bookActive = true;
    bookState.bookMisses = 0;
    const Move move = BookMove(InfiniteOrMoveTime());
    Expect(move == NO_MOVE || IsLegalMove(move, pos.rootSide), "the builder wrote an illegal move");
  }
  return 0;
}
