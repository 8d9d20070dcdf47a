#include "frontend/go_command.h"

#include <climits>
#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "base/pattern.h"
#include "board/position.h"
#include "frontend/launch.h"
#include "search/limits.h"
#include "search/searchstate.h"
#include "search/clockplan.h"
#include "search/transtable.h"
#include "workers/statistics.h"

namespace {

// The number after `keyword` anywhere in the line; false when the keyword is absent.
bool FindNumber(const char* line, const char* keyword, int& value) {
  const char* found = std::strstr(line, keyword);
  if (!found) return false;
  value = ReadNumber(found + std::strlen(keyword));
  return true;
}

// A text longer than the list keeps the whole words that fit; words too long to name a move are
// passed over, so that the cut never empties the list (an empty list would let every move).
void CutSearchMoves(const char* text) {
  size_t used = 0;
  while (*text) {
    while (*text == ' ') text++;
    size_t length = 0;
    while (text[length] && text[length] != ' ') length++;
    if (length > 0 && length <= MOVE_TEXT_MAX && used + length + 1 <= SEARCH_MOVES_MAX) {
      if (used > 0) limits.searchMoves[used++] = ' ';
      std::memcpy(limits.searchMoves + used, text, length);
      used += length;
    }
    text += length;
  }
  // Not one word could name a move: the list still names none.
  if (used == 0) {
    std::strcpy(limits.searchMoves, NULL_MOVE_TEXT);
    used = std::strlen(NULL_MOVE_TEXT);
  }
  limits.searchMoves[used] = '\0';
}

void ReadSearchMoves(const char* line) {
  const char* found = std::strstr(line, "searchmoves");
  if (!found) return;
  const char* text = found + 11;
  if (*text) text++;
  const size_t length = std::strlen(text);
  if (length > SEARCH_MOVES_MAX) {
    CutSearchMoves(text);
    SendLine("info string searchmoves longer than %d characters, the rest is ignored", SEARCH_MOVES_MAX);
  } else {
    std::memcpy(limits.searchMoves, text, length + 1);
  }
  DebugLine("search moves: %s", limits.searchMoves);
}

void ReadLimits(const char* line) {
  int value;
  if (std::strstr(line, "ponder")) {
    limits.ponder = true;
    DebugLine("I will ponder");
  }
  ReadSearchMoves(line);
  if (FindNumber(line, "wtime ", value)) {
    limits.clockMs[WHITE] = value;
    limits.clockGiven[WHITE] = true;
    DebugLine("white has %d ms time left", value);
  }
  if (FindNumber(line, "btime ", value)) {
    limits.clockMs[BLACK] = value;
    limits.clockGiven[BLACK] = true;
    DebugLine("black has %d ms time left", value);
  }
  if (FindNumber(line, "winc ", value)) {
    limits.incrementMs[WHITE] = value;
    DebugLine("white increment is %d", value);
  }
  if (FindNumber(line, "binc ", value)) {
    limits.incrementMs[BLACK] = value;
    DebugLine("black increment is %d", value);
  }
  if (FindNumber(line, "movestogo ", value)) {
    // Held to 0..NO_CONTROL: more moves are no control ahead, and a count below 0 would divide the
    // clock by zero or less.
    limits.movesToGo = value < 0 ? 0 : value > NO_CONTROL ? NO_CONTROL : value;
    DebugLine("moves to go %d", limits.movesToGo);
  }
  if (FindNumber(line, "depth ", value)) {
    limits.depthLimit = value < 1 ? 1 : value;
    DebugLine("search depth set to %d", limits.depthLimit);
  }
  if (FindNumber(line, "movetime ", value)) {
    limits.moveTimeGiven = true;
    limits.moveTimeMs = value;
    DebugLine("movetime %d", value);
  }
  if (std::strstr(line, "infinite")) {
    limits.infinite = true;
    DebugLine("Infinite mode");
  }
  if (FindNumber(line, "mate ", value)) {
    const long long plies = 2LL * value;
    limits.mateDepth = plies < 1 ? 1 : plies > INT_MAX ? INT_MAX : int(plies);
    DebugLine("searching for mate in %d", limits.mateDepth / 2);
  }
  if (FindNumber(line, "nodes ", value)) {
    limits.nodesGiven = true;
    limits.nodeLimit = value;
    DebugLine("searching %d nodes", value);
  }
}

}  // namespace

void ReadGoLimits(const char* line) {
  // The clocks and the increments the GUI gave are kept from one "go" to the next.
  const SearchLimits kept = limits;
  limits = SearchLimits{};
  std::memcpy(limits.clockMs, kept.clockMs, sizeof limits.clockMs);
  std::memcpy(limits.incrementMs, kept.incrementMs, sizeof limits.incrementMs);
  limits.movesToGo = NO_MOVES_TO_GO;
  limits.engineSide = pos.rootSide;
  ResetFreshEntries();
  if (context.isMaster) ResetShareEntry();
  ReadLimits(line);
  PlanClock(limits);
}

void HandleGo(const char* line) {
  ReadGoLimits(line);
  LaunchSearch();
}
