#include "frontend/go_command.h"

#include <climits>
#include <cstring>

#include "base/options.h"
#include "base/output.h"
#include "base/pattern.h"
#include "board/position.h"
#include "frontend/launch.h"
#include "search/limits.h"
#include "search/timeman.h"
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

void ReadSearchMoves(const char* line) {
  const char* found = std::strstr(line, "searchmoves");
  if (!found) return;
  const char* text = found + 11;
  if (*text) text++;
  size_t length = std::strlen(text);
  if (length > SEARCH_MOVES_MAX) {
    // Cut at a blank so that no move is cut in half.
    length = SEARCH_MOVES_MAX;
    while (length > 0 && text[length] != ' ') length--;
    SendLine("info string searchmoves longer than %d characters, the rest is ignored", SEARCH_MOVES_MAX);
  }
  std::memcpy(limits.searchMoves, text, length);
  limits.searchMoves[length] = '\0';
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
    limits.timeLeftMs[WHITE] = value;
    DebugLine("white has %d ms time left", value);
  }
  if (FindNumber(line, "btime ", value)) {
    limits.timeLeftMs[BLACK] = value;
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
  const int seconds = int(limits.timeLeftMs[limits.engineSide] * 0.001);
  if (FindNumber(line, "movestogo ", value)) {
    limits.movesToGo = value;
    DebugLine("moves to go %d", value);
    SetMovesToGoMode(limits.movesToGo, seconds);
  } else {
    SetClockMode(seconds, limits.incrementMs[limits.engineSide] / 1000);
  }
  if (FindNumber(line, "depth ", value)) {
    limits.depthLimit = value < 1 ? 1 : value;
    SetDepth(limits.depthLimit);
    DebugLine("search depth set to %d", limits.depthLimit);
  }
  if (FindNumber(line, "movetime ", value)) {
    limits.moveTimeMs = value;
    DebugLine("movetime %d", value);
    SetMoveTime(value);
  }
  if (std::strstr(line, "infinite")) {
    limits.infinite = true;
    SetInfinite();
    DebugLine("Infinite mode");
  }
  if (FindNumber(line, "mate ", value)) {
    const long long plies = 2LL * value;
    limits.depthLimit = plies < 1 ? 1 : plies > INT_MAX ? INT_MAX : int(plies);
    SetDepth(limits.depthLimit);
    DebugLine("searching for mate in %d", limits.depthLimit / 2);
  }
  if (FindNumber(line, "nodes ", value)) {
    limits.nodeLimit = value;
    SetInfinite();
    DebugLine("searching %d nodes", value);
  }
}

}  // namespace

void ReadGoLimits(const char* line) {
  limits.searchMoves[0] = '\0';
  limits.engineSide = pos.rootSide;
  limits.ponder = false;
  freshEntries = 0;
  limits.nodeLimit = 0;
  if (context.isMaster && shareEntry) *shareEntry = ShareEntry{};
  ReadLimits(line);
}

void HandleGo(const char* line) {
  ReadGoLimits(line);
  LaunchSearch();
}
