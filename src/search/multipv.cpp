#include "search/multipv.h"

#include <cstring>

#include "base/output.h"

PvLine preparedLine;

namespace {

// By number (1 first): the line shown, and the one of an earlier iteration that it replaced.
PvLine shown[MULTI_PV_MAX + 1];
PvLine replaced[MULTI_PV_MAX + 1];

void Print(const PvLine& line, int index) { SendLine("info score %s multipv %d %s", line.score, index, line.details); }

bool Named(const char* move, const bool (&taken)[MULTI_PV_MAX + 1], int lineCount) {
  for (int index = 1; index <= lineCount; index++)
    if (taken[index] && std::strcmp(shown[index].firstMove, move) == 0) return true;
  return false;
}

}  // namespace

void ForgetShownLines() {
  for (int index = 0; index <= MULTI_PV_MAX; index++) shown[index].iteration = replaced[index].iteration = 0;
}

void ShowPreparedLine(int index) {
  if (index < 1 || index > MULTI_PV_MAX) return;
  if (shown[index].iteration != preparedLine.iteration) replaced[index] = shown[index];
  shown[index] = preparedLine;
  Print(shown[index], index);
}

void MakeShownLinesDistinct(int lineCount) {
  if (lineCount > MULTI_PV_MAX) lineCount = MULTI_PV_MAX;
  int newest = 0;
  for (int index = 1; index <= lineCount; index++)
    if (shown[index].iteration > newest) newest = shown[index].iteration;
  // The newest lines stay; each older one stays while its move is not shown yet.
  bool taken[MULTI_PV_MAX + 1] = {};
  for (int index = 1; index <= lineCount; index++) taken[index] = shown[index].iteration == newest && newest > 0;
  for (int index = 1; index <= lineCount; index++) {
    if (taken[index] || shown[index].iteration == 0) continue;
    if (!Named(shown[index].firstMove, taken, lineCount)) {
      taken[index] = true;
      continue;
    }
    // An older line of another number that names a move no line shows takes its place.
    for (int other = 1; other <= lineCount; other++) {
      const PvLine* candidates[] = {&replaced[other], &shown[other]};
      for (const PvLine* candidate : candidates) {
        if (taken[index] || candidate->iteration == 0 || candidate->iteration == newest) continue;
        if (Named(candidate->firstMove, taken, lineCount)) continue;
        const PvLine chosen = *candidate;
        shown[index] = chosen;
        taken[index] = true;
        Print(shown[index], index);
      }
    }
  }
}
