// What the evaluation reads of the search and what it leaves for the search and its own terms:
// kept apart from Evaluate so that the maps and the terms below it can reach them.
#pragma once
#include <cstdint>

#include "board/squareset.h"

// The search's progress, which the evaluation reads to decide how much to compute; the search
// keeps it.
struct SearchProgress {
  int rootScore;  // of the last completed iteration; before the first, the root's static evaluation
  int rootFirst;  // set while the first root move is searched
  int iterationDepth;
};
extern SearchProgress progress;

// What the last full evaluation found for one side: its state while the pieces are scored, and
// the terms that look at the whole board. The side's score is their sum, mobility halved.
struct SideTerms {
  int main;
  int mobility;
  int connectedRooks;
  int pawnRace;           // lost when the enemy has two passers too far apart to catch both
  int pawnWings;          // pawns on a wing that the enemy has left
  int bishopPawnColours;  // fixed or weak pawns on the single bishop's shade
  int pawnCountDifference;
  int threats;  // threatPenalty per threatened piece
};

struct FullEvaluationRecord {
  SideTerms terms[2];
  int threatCount[2];          // pieces attacked and not adequately defended, or pinned
  int pawnColourCount[2][2];   // fixed or weak pawns by squareShade
  int catchablePassers[2][8];  // by file: square of a passer the enemy king can catch, 0 for none
  int sideScore[2];
  int balance;  // for the side to move, before the endgame rules
};

// Binary digits of an attacker count: at most two pawns, a slider on each of the eight lines, eight
// knights and the king attack one square, fewer than 32.
constexpr int ATTACK_COUNT_DIGITS = 5;

// What the last evaluation computed.
struct EvaluationState {
  // The attack maps, by side: digit k of the number of the side's pieces attacking a square is that
  // square in attackCount[side][k].
  SquareSet attackCount[2][ATTACK_COUNT_DIGITS];
  // Beside each map, by piece code: the squares the side's pieces of that kind attack.
  SquareSet attackedBy[2][7];
  // By piece code: the squares the side's pieces of that kind or a lower code attack; at KING, the
  // squares any of them attacks.
  SquareSet attackedUpTo[2][7];
  SquareSet attackedTwice[2];  // by two or more of the side's pieces
  // By square, beside the maps: the squares the knight, bishop, rook, queen or king there attacks.
  SquareSet targetsFrom[64];
  int tablebaseHit;  // set when the last Evaluate took its score from the tablebases
  FullEvaluationRecord fullEvaluation;
};
extern EvaluationState evaluation;
