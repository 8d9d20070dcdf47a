// The Modern master's choice of a helper's result: only a deeper, no worse result of the same
// search and root, whose move the master's root has.
#include <gtest/gtest.h>

#include "search/modern/helpers.h"

namespace {

constexpr Move MOVE_A = 0x0351;  // origin/destination codes; the choice does not look inside
constexpr Move MOVE_B = 0x0412;
constexpr Move MOVE_C = 0x40a3c;
constexpr Move NOT_A_ROOT_MOVE = 0x0a1b;

void Put(HelperShare& share, int slot, HelperResult result) { share.results[slot] = result; }

TEST(HelperChoice, TakesOnlyADeeperNoWorseResultOfTheSameRoot) {
  const MasterResult master{9, 0x1111, 0x2222, 12, 30};
  const MoveEntry moves[] = {{MOVE_A, 0}, {MOVE_B, 0}, {MOVE_C, 0}};
  struct Case {
    const char* what;
    HelperResult result;
    bool taken;
  };
  const Case cases[] = {
      {"deeper and better", {0, 9, 0x1111, 0x2222, 14, 45, MOVE_B, 0}, true},
      {"deeper and equal", {0, 9, 0x1111, 0x2222, 13, 30, MOVE_C, 0}, true},
      {"not a move of the root", {0, 9, 0x1111, 0x2222, 20, 300, NOT_A_ROOT_MOVE, 0}, false},
      {"no move", {0, 9, 0x1111, 0x2222, 20, 300, NO_MOVE, 0}, false},
      {"an earlier search", {0, 8, 0x1111, 0x2222, 20, 300, MOVE_B, 0}, false},
      {"another root", {0, 9, 0x1111, 0x2223, 20, 300, MOVE_B, 0}, false},
      {"the master's depth", {0, 9, 0x1111, 0x2222, 12, 300, MOVE_B, 0}, false},
      {"worse", {0, 9, 0x1111, 0x2222, 16, 29, MOVE_B, 0}, false},
      {"being written", {3, 9, 0x1111, 0x2222, 16, 300, MOVE_B, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HelperShare share{};
    Put(share, 2, c.result);
    HelperResult chosen{};
    const int slot = ChooseHelperResult(share, master, moves, 3, chosen);
    EXPECT_EQ(slot, c.taken ? 2 : -1);
    if (c.taken) {
      EXPECT_EQ(chosen.move, c.result.move);
    }
  }
}

TEST(HelperChoice, PrefersTheDeepestThenTheBestScore) {
  const MasterResult master{4, 7, 8, 10, 0};
  const MoveEntry moves[] = {{MOVE_A, 0}, {MOVE_B, 0}, {MOVE_C, 0}};
  HelperShare share{};
  Put(share, 1, {2, 4, 7, 8, 12, 50, MOVE_A, 0});
  Put(share, 2, {6, 4, 7, 8, 13, 10, MOVE_B, 0});
  Put(share, 3, {0, 4, 7, 8, 13, 20, MOVE_C, 0});
  Put(share, 4, {0, 4, 7, 8, 15, 90, NOT_A_ROOT_MOVE, 0});
  HelperResult chosen{};
  EXPECT_EQ(ChooseHelperResult(share, master, moves, 3, chosen), 3);
  EXPECT_EQ(chosen.move, MOVE_C);
  EXPECT_EQ(chosen.depth, 13);
  // Under searchmoves the root holds fewer moves: the helper's move must be one of them.
  EXPECT_EQ(ChooseHelperResult(share, master, moves, 2, chosen), 2);
  EXPECT_EQ(chosen.move, MOVE_B);
}

}  // namespace
