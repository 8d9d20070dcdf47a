// qel-eval FEN: the static evaluation of a position with its terms for both sides, prepared as the
// search prepares its root. qel-eval --bench [ROUNDS]: full and quick evaluations and move
// generations per second over a built-in set of positions.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/movegen.h"
#include "board/movestack.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/prepare.h"
#include "search/startup.h"

namespace {

// Indexed directly by a side value such as pos.rootSide, so the order of the names has to follow
// the numbering of the sides.
const char* const SIDE_NAMES[2] = {"white", "black"};

// As the search sets up its root, before the first iteration.
void PrepareRoot(const char* fen) {
  // The set-up has to come first: the next line copies the en passant square it leaves in pos.
  SetupFromFen(fen);
  searchBoard.epSquare[0] = pos.rootEpSquare;
  // Bench moves rootScore and iterationDepth away from zero for its quick runs. Resetting them
  // here gives the next position the conditions of a search's start again instead of those its
  // predecessor left behind.
  progress.rootScore = 0;
  progress.rootFirst = 0;
  progress.iterationDepth = 0;
  PrepareEvaluation();
  ComputePieceSquareSums();
}

// The reasons are a bit set, so several can hold at once. The first match is printed after a space
// and later ones after "; ": LITTLE_MATERIAL with EARLY_ITERATION gives "yes: a side has at most a
// rook's worth of pieces; first two iterations".
void PrintReasons(int reasons) {
  static const struct {
    int reason;
    const char* text;
  } NAMES[4] = {{LITTLE_MATERIAL, "a side has at most a rook's worth of pieces"},
                {NEAR_ROOT_SCORE, "the quick score is within 350 of the root score"},
                {FIRST_ROOT_MOVE, "first root move"},
                {EARLY_ITERATION, "first two iterations"}};
  if (reasons == 0) {
    std::printf("full evaluation   no: the quick score serves\n");
    return;
  }
  std::printf("full evaluation   yes:");
  const char* separator = " ";
  for (const auto& name : NAMES)
    if (reasons & name.reason) {
      std::printf("%s%s", separator, name.text);
      separator = "; ";
    }
  std::printf("\n");
}

// The widths 26, 7 and 7 repeat those of the header row in ShowEvaluation; change both together or
// the columns no longer line up.
void PrintTermRow(const char* name, int white, int black) { std::printf("  %-26s %7d %7d\n", name, white, black); }

int ShowEvaluation(const char* fen) {
  PrepareRoot(fen);
  const int side = pos.rootSide;
  const int quickScore = QuickScore(side);
  // Worked out separately from the Evaluate call below, from the same side and root state, because
  // Evaluate hands back only a score and the check flag. The result also decides whether the table
  // of terms is printed.
  const int reasons = FullEvaluationReasons(side, quickScore);
  int inCheck = 0;
  const int score = Evaluate(side, 1, inCheck);

  std::printf("side to move      %s\n", SIDE_NAMES[side]);
  std::printf("quick score       %d\n", quickScore);
  PrintReasons(reasons);
  // Tested before the terms and the final score, since ILLEGAL_SCORE is a marker and not a
  // valuation. The position has still been reported as asked, so the exit status stays 0.
  if (score == ILLEGAL_SCORE) {
    std::printf("illegal position: %s can take the enemy king (score %d)\n", SIDE_NAMES[side], score);
    std::printf("stage             %d\n", pos.stage);
    return 0;
  }
  // The record belongs to a full evaluation. With no reason for one the quick score serves, and
  // there are no terms of this position to show.
  if (reasons != 0) {
    const FullEvaluationRecord& record = evaluation.fullEvaluation;
    const SideTerms& w = record.terms[WHITE];
    const SideTerms& b = record.terms[BLACK];
    std::printf("  %-26s %7s %7s\n", "", "white", "black");
    PrintTermRow("pieces (main)", w.main, b.main);
    PrintTermRow("mobility (counts half)", w.mobility, b.mobility);
    PrintTermRow("connected rooks", w.connectedRooks, b.connectedRooks);
    PrintTermRow("pawn race", w.pawnRace, b.pawnRace);
    PrintTermRow("pawns on the wings", w.pawnWings, b.pawnWings);
    PrintTermRow("bishop and pawn colours", w.bishopPawnColours, b.bishopPawnColours);
    PrintTermRow("pawn count difference", w.pawnCountDifference, b.pawnCountDifference);
    // This row holds numbers of pieces, while the threats row below it holds the score given for
    // them.
    PrintTermRow("threatened pieces", record.threatCount[WHITE], record.threatCount[BLACK]);
    PrintTermRow("threats", w.threats, b.threats);
    PrintTermRow("side score", record.sideScore[WHITE], record.sideScore[BLACK]);
    // With a quick score of 30, an own side score of 120 and an enemy one of 100, the formula in
    // the label gives 30 + 120 - 100 + 17 = 67. The endgame rules come after this, so the final
    // score may differ.
    std::printf("before endgame rules %d (quick score + own - enemy side score + 17)\n", record.balance);
  }
  std::printf("score for %s     %d\n", SIDE_NAMES[side], score);
  std::printf("in check          %s\n", inCheck ? "yes" : "no");
  std::printf("stage             %d\n", pos.stage);
  return 0;
}

// Openings, middlegames with both kinds of king safety, and endgames for every endgame rule.
const char* const BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqkb1r/pp2pppp/2np1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 2 6",
    "rnbqkb1r/ppp2ppp/4pn2/3p2B1/2PP4/2N5/PP2PPPP/R2QKBNR b KQkq - 3 4",
    "rnbqkbnr/pp3ppp/4p3/2ppP3/3P4/8/PPP2PPP/RNBQKBNR w KQkq c6 0 4",
    "r1bq1rk1/pppnppbp/3p1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQK2R w KQ - 3 7",
    "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PB3PPP/R2Q1RK1 w - - 0 11",
    "r1bqk2r/2ppbppp/p1n2n2/1p2p3/4P3/1B3N2/PPPP1PPP/RNBQR1K1 b kq - 1 7",
    "rn1qkbnr/pp2pppp/2p5/5b2/3PN3/8/PPP2PPP/R1BQKBNR w KQkq - 1 5",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 7",
    "r4rk1/pp3ppp/2n5/2bp4/8/2N2N2/PPP2PPP/R4RK1 w - - 0 15",
    "2kr3r/pppq1ppp/2n1bn2/3pp3/4P3/2NP1N2/PPPQ1PPP/R3KB1R w KQ - 0 9",
    "6k1/5ppp/8/3r4/8/8/5PPP/3Q2K1 w - - 0 30",
    "8/5pk1/6p1/8/3R4/6P1/r4PK1/8 w - - 0 40",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 60",
    "2r3k1/1P3ppp/8/8/8/8/5PPP/2R3K1 w - - 0 30",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 50",
    "8/p7/8/8/8/8/6kP/K7 w - - 0 50",
    "8/pp3k2/2p5/3p1pp1/3P4/2P1PK2/PP4P1/8 w - - 0 30",
    "8/8/8/4k3/8/8/8/2BNK3 w - - 0 60",
    "8/8/8/4k3/8/8/8/3NNK2 b - - 0 60",
    "8/5k2/3b2p1/p7/P7/2B3P1/5K2/8 w - - 0 40",
    "8/8/3k4/8/8/3n4/8/R3K3 w - - 0 60",
    "8/8/8/8/8/5k2/1p6/1K2Q3 w - - 0 70",
    "r1bq1rk1/pp3ppp/2n1pn2/2bp4/2P5/2N1PN2/PPQ1BPPP/R1B2RK1 b - - 0 8",
    "QQQQ3k/8/8/8/8/8/8/K7 b - - 0 90",
};
// Taken from the array itself, so a position can be added or removed without touching a count.
constexpr int BENCH_COUNT = sizeof BENCH_POSITIONS / sizeof BENCH_POSITIONS[0];

// The steady clock never runs backwards, so a change of the system time during a run cannot
// distort the measurement.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each kind of work runs over all positions; the checksum keeps the work from being optimised away
// and changes only when the evaluation or the generator does.
int Bench(int rounds) {
  // Once is enough for all positions, but it must precede the first PrepareRoot. The FEN path in
  // main makes its own call.
  InitTables();
  long long checksum = 0;
  long long fullCount = 0;
  long long quickCount = 0;
  long long generationCount = 0;
  double fullSeconds = 0;
  double quickSeconds = 0;
  double generationSeconds = 0;

  for (const char* fen : BENCH_POSITIONS) {
    PrepareRoot(fen);
    const int side = pos.rootSide;
    int inCheck = 0;
    // The built-in positions do not pass through FenFitsBoard. One that evaluates as illegal ends
    // the whole benchmark with status 1 before any rate is printed. This call is neither timed nor
    // added to the checksum.
    if (Evaluate(side, 1, inCheck) == ILLEGAL_SCORE) {
      std::fprintf(stderr, "bench position is illegal: %s\n", fen);
      return 1;
    }

    // No evaluation cache is mapped here, so every call below evaluates afresh.
    auto start = std::chrono::steady_clock::now();
    // The score is added once per round, so the checksum depends on ROUNDS as well: compare it
    // only between runs with the same number.
    for (int round = 0; round < rounds; round++) checksum += Evaluate(side, 1, inCheck);
    fullSeconds += SecondsSince(start);
    fullCount += rounds;

    // Late in a search, far from the root score: the lazy path, where the material allows it.
    progress.iterationDepth = 10;
    // A quick score of 100 is 19900 away from this, far outside the margin of 350, so closeness to
    // the root score no longer asks for a full evaluation.
    progress.rootScore = 20000;
    pos.rootSide = side;
    // A position with little material still has a reason here and is left out of the quick
    // figures; timing it would count full evaluations as quick ones.
    if (FullEvaluationReasons(side, QuickScore(side)) == 0) {
      start = std::chrono::steady_clock::now();
      for (int round = 0; round < 10 * rounds; round++) checksum += Evaluate(side, 1, inCheck);
      quickSeconds += SecondsSince(start);
      quickCount += 10 * rounds;
    }

    start = std::chrono::steady_clock::now();
    // Each round writes its list from the start of the move stack again, so the stack does not
    // fill up however many rounds run.
    for (int round = 0; round < 10 * rounds; round++)
      checksum += GenerateMoves(searchBoard.moveStack, side, 1, pos.rootEpSquare);
    generationSeconds += SecondsSince(start);
    generationCount += 10 * rounds;
  }

  const double fullRate = fullCount / fullSeconds;
  // If no position reached the quick path, the time is still zero and the rate is reported as 0
  // instead of dividing by it.
  const double quickRate = quickSeconds > 0 ? quickCount / quickSeconds : 0;
  const double generationRate = generationCount / generationSeconds;
  std::printf("positions                   %d\n", BENCH_COUNT);
  std::printf("checksum                    %lld\n", checksum);
  std::printf("full evaluations per second  %.0f (%lld in %.3f s)\n", fullRate, fullCount, fullSeconds);
  std::printf("quick evaluations per second %.0f (%lld in %.3f s)\n", quickRate, quickCount, quickSeconds);
  std::printf("move generations per second  %.0f (%lld in %.3f s)\n", generationRate, generationCount,
              generationSeconds);
  // Tells how many move generations fit in the time of one full evaluation: 5000000 against
  // 1000000 per second prints 5.00.
  std::printf("generations per full evaluation %.2f\n", generationRate / fullRate);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--bench") == 0) {
    // atoi yields 0 for text that does not start with a number, which the test for rounds below 1
    // then turns into the usage message.
    const int rounds = argc >= 3 ? std::atoi(argv[2]) : 20000;
    if (argc > 3 || rounds < 1) {
      std::fprintf(stderr, "usage: qel-eval --bench [ROUNDS]\n");
      return 2;
    }
    return Bench(rounds);
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: qel-eval FEN | qel-eval --bench [ROUNDS]\n");
    return 2;
  }
  // The FEN may come as one argument or as its six fields.
  std::string fen = argv[1];
  // Joining with single spaces restores the FEN the shell split up, so quoted and unquoted input
  // give the same string.
  for (int i = 2; i < argc; i++) fen += std::string(" ") + argv[i];
  const char* reason = nullptr;
  // Checked before anything is set up, because PrepareRoot has no way to report a FEN that does
  // not fit.
  if (!FenFitsBoard(fen.c_str(), &reason)) {
    std::fprintf(stderr, "cannot set up this position: %s\n", reason);
    return 2;
  }
  InitTables();
  return ShowEvaluation(fen.c_str());
}
