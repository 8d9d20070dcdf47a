// Leaf counts of the legal move tree against the well-known perft figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/movestack.h"
#include "board/perft.h"
#include "test_support.h"

namespace {

TEST(Perft, StandardPositions) {
  ExpectPerftCounts({
      {START_FEN, {20, 400, 8902, 197281, 4865609}},
      {KIWIPETE_FEN, {48, 2039, 97862, 4085603}},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624}},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
      // The same with colours exchanged: black's promotions and castling.
      {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", {6, 264, 9467, 422333}},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
  });
}

}  // namespace
