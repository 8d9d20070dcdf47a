// The Modern search's numbers, by name: its margins, reductions, pruning counts, history bonus,
// aspiration window and clock factors. A tuning run sets them through the environment variable
// QEL_TUNE ("NAME=VALUE NAME=VALUE ..."); a plain engine plays with the defaults below. Fractions
// are in hundredths.
#pragma once

struct ModernTunables {
  // Aspiration window at the root, from this depth on.
  int aspirationDelta = 20;
  int aspirationDepth = 5;
  // Reverse futility: a node this much per ply above beta returns its static score.
  int reverseFutilityDepth = 7;
  int reverseFutilityMargin = 80;
  // Null move: from this depth, reduced by base + depth / divisor + the score's lead / evalDivisor
  // (at most evalMax of those).
  int nullMoveDepth = 3;
  int nullMoveBase = 3;
  int nullMoveDepthDivisor = 4;
  int nullMoveEvalDivisor = 200;
  int nullMoveEvalMax = 3;
  // Without a table move a node this deep is searched a ply shallower.
  int tableMoveReductionDepth = 4;
  // Late-move pruning: quiet moves after (base + depth^2) / 2 tried (all of them when improving).
  int lateMoveBase = 3;
  // Futility: quiet moves of a node this shallow whose score lies below alpha by more than
  // base + perDepth * depth.
  int futilityDepth = 6;
  int futilityBase = 100;
  int futilityPerDepth = 90;
  // Exchange pruning: a quiet move losing more than margin * depth^2, a capture more than
  // margin * depth.
  int quietExchangeDepth = 8;
  int quietExchangeMargin = 25;
  int captureExchangeDepth = 6;
  int captureExchangeMargin = 90;
  // Quiescence: a capture that cannot bring the score within this margin of alpha is skipped.
  int quiescenceFutilityMargin = 180;
  // Late-move reductions: base + log(depth) * log(move number) / divisor, from this depth on;
  // a quiet move's history takes a ply off per historyDivisor.
  int reductionDepth = 3;
  int reductionBase = 75;
  int reductionDivisor = 225;
  int reductionHistoryDivisor = 8000;
  // A root move is reduced from this place in its line on.
  int rootReductionMoves = 3;
  // History: a bonus of perDepth * depth^2, at most max; counters stay within historyMax.
  int historyBonusPerDepth = 32;
  int historyBonusMax = 1600;
  int historyMax = 16384;
  // Clock: a sudden-death clock spread over this many moves, "movestogo" counted up to the cap;
  // the soft limit adds this share of the increment; the hard limit is so many soft limits, at
  // most this share of the clock, and this share of a soft limit for a single legal move.
  int suddenDeathMoves = 40;
  int movesToGoCap = 50;
  int incrementShare = 75;
  int hardLimitFactor = 4;
  int clockShare = 50;
  int singleMoveShare = 10;
  // How long an iteration may still start: longer by this share per best-move change, shorter
  // once the move has held a number of iterations, longer when the score fell by more than the
  // small or large fall; never more than the most.
  int bestMoveChangeShare = 50;
  int stableIterations = 4;
  int stableShare = 70;
  int smallFall = 20;
  int largeFall = 60;
  int smallFallShare = 130;
  int largeFallShare = 160;
  int mostUnsettledShare = 300;
};

extern ModernTunables tunables;

// Sets the named value (false, and nothing changed, for an unknown name or a value outside its
// range).
bool SetTunable(const char* name, int value);
// Reads "NAME=VALUE" words separated by blanks or commas; returns the number of words it could
// not use.
int SetTunables(const char* text);
// Calls `show` with each value's name, current value and range, in the record's order.
void ListTunables(void (*show)(const char* name, int value, int min, int max));
