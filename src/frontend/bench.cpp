/*
 * Plays the GUI's part in process: each FEN becomes a "position" line and then a "go" line, handed
 * to the same handlers the command loop uses. The search runs inside HandleGo, so its node count
 * and the elapsed time can be read as soon as that call returns.
 */
#include "frontend/bench.h"

#include <cstdio>
#include <iterator>

#include "base/options.h"
#include "frontend/go_command.h"
#include "frontend/position_command.h"
#include "platform/platform.h"
#include "search/searchstate.h"
#include "search/sharedtables.h"

// Changing an entry changes the node total, so totals compare only between runs over the same
// list.
const char* const BENCH_POSITIONS[] = {
    // Openings
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqk2r/ppp1bppp/4pn2/3p4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQkq - 4 5",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5",
    // Middlegames
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12",
    "r2qr1k1/1p1nbppp/p2pbn2/4p3/4P3/1NN1BP2/PPPQB1PP/2KR3R w - - 0 13",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 0 13",
    "3r1rk1/p4ppp/1pq1pn2/2b5/2P5/1P3NP1/P3QPBP/3R1RK1 w - - 0 18",
    "r1r3k1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KRR3 w - - 0 14",
    // Checks, tactics, promotions
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "2kr3r/ppp2ppp/2n5/2b1q3/4P1b1/2N2N2/PPPQ1PPP/R1B1KB1R w KQ - 0 9",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "r5k1/5ppp/8/8/8/8/1q3PPP/3R2K1 b - - 0 1",
    // Endgames
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
    "8/5pk1/6p1/8/8/6P1/5PK1/8 w - - 0 1",
    "8/8/1p6/p1p2k2/P1P5/1P3K2/8/8 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "8/8/8/4k3/8/8/2R5/4K3 w - - 0 1",
    "8/3k4/8/8/3B4/3K4/3N4/8 w - - 0 1",
    "6k1/8/6K1/8/8/8/8/R7 w - - 0 1",
    "8/6pk/8/8/8/8/2q5/1Q4K1 w - - 0 1",
    "r7/5pk1/6p1/8/8/6P1/R4PK1/8 w - - 0 1",
    "8/8/8/8/5kp1/8/5K2/8 b - - 0 1",
};

// The header declares the array without a bound, so its length can only be taken here.
const int BENCH_POSITION_COUNT = int(std::size(BENCH_POSITIONS));

BenchResult RunBench(int depth) {
  SilenceEngineOutput();
  BenchResult result{0, 0};
  for (const char* fen : BENCH_POSITIONS) {
    // CreateTables keeps tables the process already holds; without this release, entries from one
    // position would carry into the next and alter its node count.
    ReleaseSharedTables();
    CreateTables(16 * 1024);
    char line[200];
    std::snprintf(line, sizeof line, "position fen %s", fen);
    HandlePosition(line);
    // Depth is the only limit given, so depth 8 sends "go depth 8" with no clock or node limit.
    std::snprintf(line, sizeof line, "go depth %d", depth);
    // Taken after the tables and the position are set up, which keeps both out of elapsedMs.
    const double start = TickCountMs();
    HandleGo(line);
    result.elapsedMs += TickCountMs() - start;
    result.nodes += search.nodeCount;
  }
  // The loop releases only at the start of a pass, so the last position's tables are still held
  // here.
  ReleaseSharedTables();
  return result;
}
