/*
 * Walks a line and a pattern side by side, storing each number or word it reads into the caller's
 * PatternValues. A failed match can leave values from the part that did match. Numbers pass
 * through ScanNumber and are clamped to an int only afterwards.
 */
#include "base/pattern.h"

#include <cctype>
#include <climits>

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

const char* SkipBlanks(const char* text) {
  while (IsBlank(*text)) text++;
  return text;
}

// Reads a signed decimal number; nullptr when there are no digits.
const char* ScanNumber(const char* text, long long& value) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (!IsDigit(*text)) return nullptr;
  value = 0;
  // A long number stops growing once it exceeds LLONG_MAX / 100, which rules out overflow and is
  // still far beyond an int, so it clamps correctly. Its remaining digits are still consumed.
  for (; IsDigit(*text); text++)
    if (value <= LLONG_MAX / 100) value = value * 10 + (*text - '0');
  if (negative) value = -value;
  return text;
}

int ClampToInt(long long value) { return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value); }

}  // namespace

bool MatchPattern(const char* line, const char* pattern, PatternValues& values) {
  for (; *pattern; pattern++) {
    if (*pattern == ' ') {
      line = SkipBlanks(line);
    } else if (pattern[0] == '%' && pattern[1] == 'd') {
      long long number;
      line = ScanNumber(SkipBlanks(line), number);
      if (!line) return false;
      values.number = ClampToInt(number);
      pattern++;
    } else if (pattern[0] == '%' && pattern[1] == 's') {
      line = SkipBlanks(line);
      values.wordAt = line;
      int length = 0;
      while (*line && !IsBlank(*line) && length < LINE_BUFFER_MAX) values.word[length++] = *line++;
      if (length == 0) return false;
      values.word[length] = '\0';
      pattern++;
    } else if (*line++ != *pattern) {
      // A line that ends early fails here, as its zero byte differs from the pattern's character.
      return false;
    }
  }
  return true;
}

int ReadNumber(const char* text) {
  long long value = 0;
  return ScanNumber(SkipBlanks(text), value) ? ClampToInt(value) : 0;
}
