// Matching a command line against a scan pattern: a blank matches any run of white space (also
// none), "%d" reads a number and "%s" a word; text after the pattern is allowed.
#pragma once

// Room for a "position" line of a game of a few thousand plies.
constexpr int LINE_BUFFER_MAX = 32767;

struct PatternValues {
  int number;
  char word[LINE_BUFFER_MAX + 1];
  const char* wordAt;  // where the word began in the line
};

bool MatchPattern(const char* line, const char* pattern, PatternValues& values);

// The decimal number at `text` after leading blanks (optional sign; no digits give 0), held to
// the range of an int.
int ReadNumber(const char* text);
