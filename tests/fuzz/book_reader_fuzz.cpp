// The opening book reader: any bytes as qel.book, looked up in a few positions (white and black
// to move, and one in check, where a stale book names illegal moves). A book move must be legal.
#include <cstdint>
#include <cstdio>

#include "base/options.h"
#include "board/movegen.h"
#include "board/position.h"
#include "book/book.h"
#include "frontend/position_command.h"
#include "fuzz_support.h"
#include "search/clockplan.h"

namespace {

const char* const POSITIONS[] = {
    "position startpos",
    "position startpos moves e2e4",
    "position startpos moves e2e4 d7d5 f1b5",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* book = std::fopen(BOOK_FILE_NAME, "wb");
  if (book == nullptr) return 0;
  std::fwrite(data, 1, size, book);
  std::fclose(book);
  options = EngineOptions{};
  clockPlan.timeMode = CLOCK_MODE;
  clockPlan.maxDepth = MAX_DEPTH_LIMIT;
  for (const char* position : POSITIONS) {
    HandlePosition(position);
    bookState.bookActive = true;
    bookState.bookMisses = 0;
    const Move move = BookMove(InfiniteOrMoveTime());
    Expect(move == NO_MOVE || IsLegalMove(move, pos.rootSide), "the book gave an illegal move");
  }
  return 0;
}
