// Budgets, deadlines and extensions of the time management, computed in-process.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/options.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "frontend/go_command.h"
#include "frontend/position_command.h"
#include "platform/platform.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/searchstate.h"
#include "search/startup.h"
#include "search/classic/clock.h"
#include "search/clockplan.h"

namespace {

// White king a1 has only b1: the queen holds the second rank.
constexpr char ONE_MOVE[] = "position fen 7k/8/8/8/8/8/6q1/K7 w - - 0 1";
constexpr char START[] = "position startpos";
constexpr char BLACK_TO_MOVE[] = "position startpos moves e2e4";

void StartSearchFor(const char* position, const char* go) {
  limits = SearchLimits{};
  clockPlan.timeLeftMs[WHITE] = clockPlan.timeLeftMs[BLACK] = 0;
  clockPlan.incrementMs = 0;
  HandlePosition(position);
  ReadGoLimits(go);
  StartTiming(TickCountMs());
}

class TimeBudgetTest : public testing::Test {
 protected:
  void SetUp() override { InitTables(); }
};

TEST_F(TimeBudgetTest, BudgetAndDeadlinesOfAGo) {
  HandlePosition(ONE_MOVE);
  ASSERT_EQ(CountLegalMoves(pos.rootSide, pos.rootEpSquare), 1);
  struct Case {
    const char* position;
    const char* go;
    double budget;
    double hard;  // after the start
  };
  const Case cases[] = {
      // 290 s left: a 35th of it plus three quarters of the increment; the hard limit is twice that.
      {START, "go wtime 300000 winc 2000", 290000.0 / 35 + 1500, 2 * (290000.0 / 35 + 1500)},
      {BLACK_TO_MOVE, "go wtime 60000 btime 50000 winc 1000 binc 2000", 40000.0 / 35 + 1500, 2 * (40000.0 / 35 + 1500)},
      {START, "go wtime 60000 movestogo 20", 55000.0 / 21, 2 * 55000.0 / 21},
      // The hard limit never takes more than half the clock.
      {START, "go wtime 60000 movestogo 1", 27500, 27500},
      // A single legal move gets a ninth.
      {ONE_MOVE, "go wtime 60000 movestogo 20", 55000.0 / 21 / 9, 2 * 55000.0 / 21 / 9},
      {ONE_MOVE, "go wtime 300000 winc 2000", (290000.0 / 35 + 1500) / 9, 2 * (290000.0 / 35 + 1500) / 9},
      // Nothing left over the reserve: the minimum, or the increment's share of it.
      {START, "go wtime 9000", 25, 25},
      {START, "go wtime 9000 winc 1000", 750, 750},
      {START, "go wtime 4000 movestogo 10", 25, 25},
      // Fixed modes: the whole time is the budget, even with a single move.
      {START, "go movetime 1000", 1000, 2000},
      {ONE_MOVE, "go movetime 1000", 1000, 2000},
      {START, "go movetime 10", 25, 50},
      {START, "go depth 5", UNLIMITED_MS, 2 * UNLIMITED_MS},
  };
  for (const Case& c : cases) {
    StartSearchFor(c.position, c.go);
    EXPECT_NEAR(timing.baseBudget, c.budget, 1e-6 * c.budget) << c.go;
    EXPECT_NEAR(timing.softDeadline - run.searchStart, c.budget, 1e-6 * c.budget) << c.go;
    EXPECT_NEAR(timing.hardDeadline - run.searchStart, c.hard, 1e-6 * c.hard) << c.go;
    EXPECT_EQ(timing.extensionState, 0) << c.go;
    EXPECT_EQ(timing.nextCheck, 1000) << c.go;
  }
}

TEST_F(TimeBudgetTest, BareGoBudgetsWhatTheLastGoLeftOnTheClock) {
  StartSearchFor(START, "go wtime 300000 winc 2000");
  HandlePosition(START);
  ReadGoLimits("go");
  StartTiming(TickCountMs());
  // The clock control left 290 s; holding back its reserve again leaves 280 s.
  EXPECT_NEAR(timing.baseBudget, 280000.0 / 35 + 1500, 1e-6);
}

// A search whose elapsed time is `fraction` of its budget, between two iterations.
void AtFractionOfBudget(double fraction) {
  const double now = TickCountMs();
  const double shift = run.searchStart - (now - fraction * timing.baseBudget);
  run.searchStart -= shift;
  timing.softDeadline -= shift;
  timing.hardDeadline -= shift;
  run.stopChecksOn = 1;
}

TEST_F(TimeBudgetTest, NextIterationStartsInTheFirstHalfOrWhenTheScoreFell) {
  struct Case {
    int previous;  // score of the previous search
    int current;   // score of the iteration just done
    int root;      // score of the completed iteration the drop is measured against
    int stateBefore;
    double fraction;
    bool next;
    double extra;  // in budgets, added to both deadlines
    int stateAfter;
  };
  const Case cases[] = {
      {0, -500, -500, 0, 0.4, true, 0, 0},   // less than half the budget used: no question asked
      {0, 10, 10, 0, 0.6, false, 0, 0},      // better than the last search
      {0, -24, -24, 0, 0.6, false, 0, 0},    // fell by less than the margin of 26
      {0, -30, -30, 0, 0.6, true, 1, 1},     // fell by the margin: one budget more
      {0, -60, -60, 0, 0.6, true, 2, 1},     // by more than twice the margin: a second budget
      {0, -100, 0, 0, 0.6, true, 3, 2},      // also dropped within the search: 2 more, and no more after it
      {0, -300, 0, 0, 0.6, true, 4, 2},      // a drop of 300 against a margin of 43: 3 more
      {0, -800, 0, 0, 0.6, true, 8, 2},      // a collapse: 7 more
      {0, -30, -30, 1, 0.6, true, 1, 2},     // the second extension has no bonus
      {0, -500, -500, 2, 0.6, false, 0, 2},  // no third extension
  };
  for (const Case& c : cases) {
    StartSearchFor(START, "go wtime 300000 winc 2000");
    AtFractionOfBudget(c.fraction);
    timing.extensionState = c.stateBefore;
    root.previousScore = c.previous;
    root.currentScore = c.current;
    progress.rootScore = c.root;
    const double soft = timing.softDeadline;
    const double hard = timing.hardDeadline;
    EXPECT_EQ(NextIterationAllowed(), c.next) << c.current;
    EXPECT_NEAR(timing.softDeadline - soft, c.extra * timing.baseBudget, 1e-6) << c.current;
    EXPECT_NEAR(timing.hardDeadline - hard, c.extra * timing.baseBudget, 1e-6) << c.current;
    EXPECT_EQ(timing.extensionState, c.stateAfter) << c.current;
  }
}

TEST_F(TimeBudgetTest, FixedModesAndUnreportedSearchesAlwaysGoOn) {
  StartSearchFor(START, "go movetime 1000");
  AtFractionOfBudget(5);
  root.previousScore = root.currentScore = progress.rootScore = 0;
  EXPECT_TRUE(NextIterationAllowed());
  StartSearchFor(START, "go wtime 300000");
  AtFractionOfBudget(5);
  run.stopChecksOn = 0;
  EXPECT_TRUE(NextIterationAllowed());
  EXPECT_EQ(timing.extensionState, 0);
}

// Starts the search, lets 60% of its budget pass and grants one budget of extension.
double ExtensionGranted(const char* go) {
  StartSearchFor(START, go);
  AtFractionOfBudget(0.6);
  root.previousScore = 0;
  root.currentScore = progress.rootScore = -30;
  const double soft = timing.softDeadline;
  ExtendTime();
  return timing.softDeadline - soft;
}

TEST_F(TimeBudgetTest, ExtensionsFitIntoWhatIsLeft) {
  // Nothing over the reserve: 750 ms is halved until it is below 5 ms.
  EXPECT_NEAR(ExtensionGranted("go wtime 9000 winc 1000"), 750.0 / 256, 1e-6);
  // With moves to go, half a budget per move stays in reserve: 27500 must fit into
  // 55000 - 16500 - 13750 = 24750, so half of it would be granted; but no deadline passes half
  // of the 60 s clock, and the budget already took 27500 ms of those 30000.
  EXPECT_NEAR(ExtensionGranted("go wtime 60000 movestogo 1"), 2500, 1e-3);
  // With room to spare the whole budget is granted.
  EXPECT_NEAR(ExtensionGranted("go wtime 60000 movestogo 20"), 55000.0 / 21, 1e-3);
}

// On the clock no deadline passes half of what the GUI gave, however much the increment makes of
// the budget: the reserve may have left nothing on the clock.
TEST_F(TimeBudgetTest, DeadlinesStayInsideTheGivenClock) {
  struct Case {
    const char* go;
    double budget;
    double latest;  // after the start, also after an extension
  };
  const Case cases[] = {
      {"go wtime 2000 btime 2000 winc 5000 binc 5000", 3750, 1000},
      {"go wtime 500 winc 1000", 750, 250},
      {"go wtime 20 winc 1000", 750, 10},
  };
  for (const Case& c : cases) {
    StartSearchFor(START, c.go);
    EXPECT_NEAR(timing.baseBudget, c.budget, 1e-6) << c.go;
    EXPECT_NEAR(timing.softDeadline - run.searchStart, std::min(c.budget, c.latest), 1e-6) << c.go;
    EXPECT_NEAR(timing.hardDeadline - run.searchStart, c.latest, 1e-6) << c.go;
    root.currentScore = progress.rootScore = -300;
    root.previousScore = 0;
    ExtendTime();
    EXPECT_LE(timing.hardDeadline - run.searchStart, c.latest + 1e-6) << c.go;
    EXPECT_LE(timing.softDeadline - run.searchStart, c.latest + 1e-6) << c.go;
  }
}

// The last milliseconds of a game: at every Clock Reserve the least budget is a small part of what
// the GUI gave (not 25 ms of a clock of 40), and no extension takes it past half of it.
TEST_F(TimeBudgetTest, TheLastMillisecondsOfAClockAreNeverOverrun) {
  for (int reserve : {0, 300, 5000, DEFAULT_CLOCK_RESERVE_MS}) {
    options.clockReserveMs = reserve;
    for (const char* go : {"go wtime 40 btime 40", "go wtime 100 btime 100", "go wtime 800 btime 800"}) {
      StartSearchFor(START, go);
      const double clock = limits.clockMs[WHITE];
      EXPECT_LE(timing.hardDeadline - run.searchStart, clock / 10) << "reserve " << reserve << ", " << go;
      root.currentScore = progress.rootScore = -300;
      root.previousScore = 0;
      ExtendTime();
      ExtendTime();
      EXPECT_LE(timing.hardDeadline - run.searchStart, clock / 2 + 1e-6) << "reserve " << reserve << ", " << go;
    }
  }
  options.clockReserveMs = DEFAULT_CLOCK_RESERVE_MS;
}

// Below the default the reserve counts in milliseconds, so does the increment, and the minimum
// never takes more than a 35th of the real clock.
TEST_F(TimeBudgetTest, ClockReserveBelowTheDefault) {
  struct Case {
    const char* go;
    double clock;  // left to budget from
    double budget;
    double hard;
  };
  const Case cases[] = {
      {"go wtime 8000 winc 80", 7700, 7700.0 / 35 + 60, 2 * (7700.0 / 35 + 60)},
      {"go wtime 8000 movestogo 20", 7850, 7850.0 / 21, 2 * 7850.0 / 21},
      {"go wtime 1000", 700, 25, 50},
      {"go wtime 300", 0, 300.0 / 35, 300.0 / 35},
  };
  options.clockReserveMs = 300;
  for (const Case& c : cases) {
    StartSearchFor(START, c.go);
    EXPECT_EQ(clockPlan.timeLeftMs[WHITE], c.clock) << c.go;
    EXPECT_NEAR(timing.baseBudget, c.budget, 1e-6) << c.go;
    EXPECT_NEAR(timing.hardDeadline - run.searchStart, c.hard, 1e-6) << c.go;
  }
  options.clockReserveMs = DEFAULT_CLOCK_RESERVE_MS;
}

// However far the score falls, no extension carries the hard deadline into the reserve.
TEST_F(TimeBudgetTest, ExtensionsBelowTheDefaultReserveStayInsideTheClock) {
  options.clockReserveMs = 300;
  for (const char* go : {"go wtime 400", "go wtime 1300", "go wtime 8000 winc 80", "go wtime 8000 movestogo 10"}) {
    StartSearchFor(START, go);
    AtFractionOfBudget(0.6);
    root.previousScore = progress.rootScore = 0;
    root.currentScore = -800;
    ExtendTime();
    ExtendTime();
    EXPECT_LT(timing.hardDeadline - run.searchStart, clockPlan.timeLeftMs[WHITE]) << go;
    EXPECT_GT(timing.hardDeadline - run.searchStart, 2 * timing.baseBudget) << go;
  }
  options.clockReserveMs = DEFAULT_CLOCK_RESERVE_MS;
}

}  // namespace
