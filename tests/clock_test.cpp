// The Clock Reserve through the real engine: fast clocks are used, and never overrun.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "engine_process.h"
#include "frontend/position_command.h"
#include "search/startup.h"

namespace {

// Sends the go line and returns the milliseconds until "bestmove", with the move (empty on a
// time-out).
double TimedGo(EngineProcess& engine, const std::string& go, std::string& move) {
  const double start = NowMs();
  SendToEngine(engine, go);
  move = AwaitBestMove(engine, 5000);
  return NowMs() - start;
}

EngineProcess StartWithReserve(int reserveMs) {
  EngineProcess engine = StartEngineWithoutBook();
  SendToEngine(engine, "setoption name Clock Reserve value " + std::to_string(reserveMs));
  return engine;
}

TEST(ClockReserve, EightSecondsAreSpentByTheBudget) {
  EngineProcess engine = StartWithReserve(300);
  // White stands a little better at the start: no falling score asks for more time.
  SendToEngine(engine, "position startpos");
  std::string move;
  // (8000 - 300) / 35 + 0.75 × 80 = 280 ms, the hard limit twice that: more than the 25 ms that
  // the default reserve leaves, and within the hard limit (a loaded machine may add a little).
  const double elapsed = TimedGo(engine, "go wtime 8000 btime 8000 winc 80 binc 80", move);
  EXPECT_FALSE(move.empty());
  EXPECT_GT(elapsed, 130);
  EXPECT_LT(elapsed, 560 + 150);
  Quit(engine);
}

// Two clocks of one second each, counted down by the time each answer took, as a GUI does: 60
// moves for each side never run past them. A finished game starts again from the start position.
TEST(ClockReserve, OneSecondLastsSixtyMoves) {
  if (SANITIZED_BUILD) GTEST_SKIP() << NEEDS_RELEASE_SPEED;
  InitTables();
  EngineProcess engine = StartWithReserve(300);
  double clock[2] = {1000, 1000};
  std::string position = "position startpos moves";
  for (int ply = 0; ply < 120; ply++) {
    HandlePosition(position.c_str());
    if (CountLegalMoves(pos.rootSide, pos.rootEpSquare) == 0) {
      position = "position startpos moves";
      HandlePosition(position.c_str());
    }
    const int side = pos.rootSide;
    SendToEngine(engine, position);
    std::string move;
    const std::string go = "go wtime " + std::to_string(int(clock[0])) + " btime " + std::to_string(int(clock[1]));
    clock[side] -= TimedGo(engine, go, move);
    ASSERT_GT(clock[side], 0) << "side " << side << " overran its clock at ply " << ply << ": " << position;
    ASSERT_FALSE(move.empty()) << go;
    position += " " + move;
  }
  Quit(engine);
}

}  // namespace
