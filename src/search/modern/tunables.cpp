/*
 * Ties the name of a search number to its field and allowed range in one table, which both setting
 * and listing go through. SetTunables cuts a text into words and passes name and number to
 * SetTunable, which writes the global record only when the value is in range.
 */
#include "search/modern/tunables.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

ModernTunables tunables;

namespace {

struct TunableRow {
  const char* name;
  int ModernTunables::*field;
  int min;
  int max;
};

// Takes the text and the member pointer from one token, so a row's name cannot drift from the
// field it sets.
#define QEL_TUNABLE(name, min, max) \
  { #name, &ModernTunables::name, min, max }
// Both bounds are allowed values. The lower ones keep the divisors above zero, and historyMax ends
// at 30000, which still fits the int16_t counters of FollowUpHistory.
constexpr TunableRow TUNABLE_ROWS[] = {
    QEL_TUNABLE(aspirationDelta, 5, 200),
    QEL_TUNABLE(aspirationDepth, 1, 20),
    QEL_TUNABLE(reverseFutilityDepth, 0, 20),
    QEL_TUNABLE(reverseFutilityMargin, 10, 400),
    QEL_TUNABLE(nullMoveDepth, 1, 20),
    QEL_TUNABLE(nullMoveBase, 1, 10),
    QEL_TUNABLE(nullMoveDepthDivisor, 1, 20),
    QEL_TUNABLE(nullMoveEvalDivisor, 20, 2000),
    QEL_TUNABLE(nullMoveEvalMax, 0, 10),
    QEL_TUNABLE(tableMoveReductionDepth, 1, 99),
    QEL_TUNABLE(lateMoveBase, 0, 50),
    QEL_TUNABLE(futilityDepth, 0, 20),
    QEL_TUNABLE(futilityBase, 0, 500),
    QEL_TUNABLE(futilityPerDepth, 0, 500),
    QEL_TUNABLE(quietExchangeDepth, 0, 20),
    QEL_TUNABLE(quietExchangeMargin, 0, 200),
    QEL_TUNABLE(captureExchangeDepth, 0, 20),
    QEL_TUNABLE(captureExchangeMargin, 0, 500),
    QEL_TUNABLE(quiescenceFutilityMargin, 0, 1000),
    QEL_TUNABLE(reductionDepth, 1, 20),
    QEL_TUNABLE(reductionBase, 0, 300),
    QEL_TUNABLE(reductionDivisor, 50, 1000),
    QEL_TUNABLE(reductionHistoryDivisor, 1000, 100000),
    QEL_TUNABLE(rootReductionMoves, 1, 64),
    QEL_TUNABLE(historyBonusPerDepth, 1, 200),
    QEL_TUNABLE(historyBonusMax, 100, 10000),
    QEL_TUNABLE(historyMax, 1000, 30000),
    QEL_TUNABLE(suddenDeathMoves, 5, 200),
    QEL_TUNABLE(movesToGoCap, 1, 200),
    QEL_TUNABLE(incrementShare, 0, 100),
    QEL_TUNABLE(hardLimitFactor, 1, 20),
    QEL_TUNABLE(clockShare, 5, 50),
    QEL_TUNABLE(singleMoveShare, 1, 100),
    QEL_TUNABLE(bestMoveChangeShare, 0, 300),
    QEL_TUNABLE(stableIterations, 1, 30),
    QEL_TUNABLE(stableShare, 10, 100),
    QEL_TUNABLE(smallFall, 0, 500),
    QEL_TUNABLE(largeFall, 0, 1000),
    QEL_TUNABLE(smallFallShare, 100, 400),
    QEL_TUNABLE(largeFallShare, 100, 500),
    QEL_TUNABLE(mostUnsettledShare, 100, 1000),
};
#undef QEL_TUNABLE

// Every field of the record has its row.
static_assert(std::size(TUNABLE_ROWS) * sizeof(int) == sizeof(ModernTunables));

}  // namespace

bool SetTunable(const char* name, int value) {
  for (const TunableRow& row : TUNABLE_ROWS) {
    if (std::strcmp(row.name, name) != 0) continue;
    if (value < row.min || value > row.max) return false;
    tunables.*row.field = value;
    return true;
  }
  return false;
}

int SetTunables(const char* text) {
  constexpr int WORD_MAX = 80;
  int refused = 0;
  while (*text) {
    const size_t length = std::strcspn(text, " ,");
    if (length > 0) {
      char word[WORD_MAX + 1];
      // Searches this word only, so that an equals sign in a later word is not found.
      const char* equals = static_cast<const char*>(std::memchr(text, '=', length));
      bool taken = false;
      if (length <= WORD_MAX && equals) {
        std::memcpy(word, text, length);
        word[length] = '\0';
        // Splits the copy into two strings: in "lateMoveBase=4" the sign at offset 12 ends the
        // name and the number starts at 13.
        word[equals - text] = '\0';
        char* end = nullptr;
        const long value = std::strtol(word + (equals - text) + 1, &end, 10);
        // An empty value leaves `end` where it began and "4x" leaves it at the x, so both are
        // refused. The limits are tested before the cast, which could otherwise change a large
        // long.
        taken = end != word + (equals - text) + 1 && *end == '\0' && value >= -1000000 && value <= 1000000 &&
                SetTunable(word, int(value));
      }
      refused += !taken;
    }
    text += length;
    // Steps over the separator, but not past the terminator after the last word.
    if (*text) text++;
  }
  return refused;
}

void ListTunables(void (*show)(const char* name, int value, int min, int max)) {
  for (const TunableRow& row : TUNABLE_ROWS) show(row.name, tunables.*row.field, row.min, row.max);
}
