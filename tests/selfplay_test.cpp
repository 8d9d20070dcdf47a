// A whole game between two qel processes on a fast clock, refereed with the engine's own board.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/options.h"
#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/position.h"
#include "engine_process.h"
#include "frontend/position_command.h"
#include "search/startup.h"

namespace {

// Starts two engine processes and lets them play each other, with a board in the test process as
// referee. The game lives in one growing position line: on each ply the referee reloads it, looks
// for an end of the game, sends it to the side to move with both clocks, then checks the answer
// and appends it. The chess960 setting has to agree between the referee and both engines.
EngineProcess StartPlayer(bool chess960) {
  EngineProcess engine = StartUciEngine();
  if (chess960) SendToEngine(engine, "setoption name UCI_Chess960 value true");
  SendToEngine(engine, "isready");
  ReadUntil(engine, "readyok");
  return engine;
}

// Plays from `positionLine` for at most `maxPlies`, every move checked on the referee's board.
void PlayGame(std::string positionLine, int maxPlies, bool chess960) {
  InitTables();
  options.chess960 = chess960;
  EngineProcess players[2] = {StartPlayer(chess960), StartPlayer(chess960)};
  constexpr double INCREMENT_MS = 100;
  double clockMs[2] = {10000, 10000};
  std::map<std::tuple<uint32_t, uint32_t, int>, int> seen;
  std::string result = "move limit";

  for (int ply = 0; ply < maxPlies; ply++) {
    HandlePosition(positionLine.c_str());
    const int side = pos.rootSide;
    const int ep = pos.rootEpSquare;
    // Tested before the counters, so a mate on the hundredth quiet ply still counts as mate.
    if (CountLegalMoves(side, ep) == 0) {
      result = IsInCheck(side) ? "mate" : "stalemate";
      break;
    }
    // Counted in plies: 100 are fifty moves by each side.
    if (pos.gamePly - pos.lastIrreversiblePly >= 100) {
      result = "fifty moves";
      break;
    }
    if (++seen[{pos.hashKey.index, pos.hashKey.lock, side}] == 3) {
      result = "repetition";
      break;
    }

    EngineProcess& mover = players[side];
    SendToEngine(mover, positionLine);
    const double start = NowMs();
    SendToEngine(mover, "go wtime " + std::to_string(int(clockMs[0])) + " btime " + std::to_string(int(clockMs[1])) +
                            " winc 100 binc 100");
    // Waits two seconds past the clock, 12000 ms on the first move, so a late answer fails as a
    // fallen flag and not as a missing one.
    const std::string answer = AwaitBestMove(mover, int(clockMs[side]) + 2000);
    const double used = NowMs() - start;
    ASSERT_FALSE(answer.empty()) << "no answer at ply " << ply << " after " << positionLine;
    ASSERT_LE(used, clockMs[side]) << "flag fell at ply " << ply << " after " << positionLine;
    // A move that took 300 ms turns 10000 into 9800.
    clockMs[side] += INCREMENT_MS - used;

    Move move = NO_MOVE;
    ASSERT_TRUE(ParseMoveText(answer.c_str(), side, ep, move)) << answer << " after " << positionLine;
    // Played only for the check test below; the next ply rebuilds the board from the line.
    MakeMove(move, side);
    ASSERT_FALSE(IsInCheck(side)) << answer << " leaves the king attacked after " << positionLine;
    // The starting line must not hold a move list yet, since the first answer adds the "moves"
    // keyword.
    positionLine += (ply == 0 ? " moves " : " ") + answer;
  }

  std::printf("game over by %s: %s\n", result.c_str(), positionLine.c_str());
  for (EngineProcess& player : players) Quit(player);
  options.chess960 = false;
}

TEST(SelfPlay, TwoEnginesPlayAGameOnAFastClock) { PlayGame("position startpos", 80, false); }

// A Chess960 start whose king stands between rooks on a1 and c1, castling written as the king
// taking its rook.
TEST(SelfPlay, TwoEnginesPlayAChess960Game) {
  PlayGame("position fen rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1", 60, true);
}

}  // namespace
