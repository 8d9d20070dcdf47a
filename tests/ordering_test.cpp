// The staged move picker, killer moves and history counters.
#include "search/classic/ordering.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/movegen.h"

namespace {

// Runs the real picker, killer and history functions on hand-made input and compares the results
// with worked-out values. They keep their state in globals (ordering, searchBoard and the list
// below), so each test sets up what it needs before the calls it checks. For the picker, Fill
// writes the list and ResetSlot the slot of one ply; NextMove then uses up the list as it hands
// out moves, so every run needs a fresh Fill. The killer and history tests start from ClearKillers
// or ClearHistory instead.
constexpr int PLY = 7;
constexpr Move A = 100, B = 200, C = 300, D = 400, E = 500;              // quiet codes
constexpr Move X = 0xD0000 + 600, Y = 0xD0000 + 700, Z = 0xD0000 + 800;  // captures
constexpr Move ABSENT = 900;

struct Entry {
  Move move;
  int32_t score;
};

MoveEntry list[MAX_LIST_ENTRIES];

// Takes at most MAX_LIST_ENTRIES - 1 entries, because the terminator needs a place of its own.
void Fill(const std::vector<Entry>& entries) {
  size_t i = 0;
  for (; i < entries.size(); i++) list[i] = MoveEntry{entries[i].move, entries[i].score};
  // Ends the list here; entries of a longer, earlier case may still lie behind this one.
  list[i] = MoveEntry{NO_MOVE, SENTINEL_SCORE};
}

// Both killer counts start at 0; with the defaults the picker starts at its first phase with no
// hash move and no killers.
void ResetSlot(int phase = HASH_PHASE, Move hash = NO_MOVE, Move killer1 = NO_MOVE, Move killer2 = NO_MOVE) {
  ordering.pickPhase[PLY] = phase;
  ordering.hashMove[PLY] = hash;
  ordering.killers[PLY] = KillerSlot{0, 0, killer1, killer2};
}

// Every move the picker hands out until it reports exhaustion (bounded, so a picker that never
// ends fails instead of hanging).
std::vector<Move> TakeAll() {
  std::vector<Move> taken;
  for (int i = 0; i < MAX_LIST_ENTRIES; i++) {
    const Move move = NextMove(list, PLY);
    if (move == NO_MOVE) break;
    taken.push_back(move);
  }
  return taken;
}

TEST(MovePicker, StagedOrder) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    Move hash, killer1, killer2;
    // Equal scores show how the list shrinks: the first best entry is taken and the last one fills
    // its gap. From A B C D E, all 0, A goes and E moves to the front (E B C D), then D, then C,
    // which gives A E D C B.
    std::vector<Move> order;
  };
  // The bound itself is still quiet: at LOUD + 1 a move goes before the killers, while at exactly
  // LOUD it waits until after a killer that scores 0.
  const int32_t LOUD = LOUD_BASE_SCORE;
  const Case cases[] = {
      {"hash move not in the list", {{A, 0}, {X, LOUD + 500}}, ABSENT, 0, 0, {X, A}},
      {"quiet hash move first, once", {{X, LOUD + 500}, {A, 0}, {B, 0}}, B, 0, 0, {B, X, A}},
      {"loud hash move first, once", {{A, 0}, {X, LOUD + 5}, {Y, LOUD + 500}}, X, 0, 0, {X, Y, A}},
      {"loud moves best first, the earliest of equals",
       {{X, LOUD + 100}, {Y, LOUD + 200}, {Z, LOUD + 100}, {A, LOUD + 100}},
       0,
       0,
       0,
       {Y, X, Z, A}},
      {"a score of exactly 30000000 is not loud", {{A, LOUD}, {B, 0}, {C, LOUD + 1}}, 0, B, 0, {C, B, A}},
      {"a quiet move above 30000000 goes with the captures", {{A, 0}, {B, LOUD + 50}}, 0, 0, 0, {B, A}},
      {"all-zero history: first, then from the end",
       {{A, 0}, {B, 0}, {C, 0}, {D, 0}, {E, 0}},
       0,
       0,
       0,
       {A, E, D, C, B}},
      {"history order", {{A, 3}, {B, 9}, {C, 5}}, 0, 0, 0, {B, C, A}},
      {"both killers after the captures", {{A, 0}, {B, 0}, {C, 0}, {X, LOUD + 100}}, 0, C, B, {X, C, B, A}},
      {"killer1 absent, killer2 present", {{A, 0}, {B, 0}, {C, 0}, {X, LOUD + 100}}, 0, ABSENT, C, {X, C, A, B}},
      {"killer1 present, killer2 absent", {{A, 0}, {B, 0}, {C, 0}, {X, LOUD + 100}}, 0, B, ABSENT, {X, B, A, C}},
      {"no killers", {{A, 0}, {B, 0}, {C, 0}, {X, LOUD + 100}}, 0, 0, 0, {X, A, C, B}},
      {"a killer beats a higher history score", {{A, 500}, {B, 0}, {C, 100}}, 0, B, 0, {B, A, C}},
      {"a killer already handed out as a capture", {{A, 0}, {B, 0}, {C, 0}, {X, LOUD + 100}}, 0, X, C, {X, C, A, B}},
      {"a killer already handed out as the hash move",
       {{A, 0}, {B, 0}, {C, 0}, {X, LOUD + 100}},
       B,
       B,
       0,
       {B, X, A, C}},
      {"only the hash move", {{A, 0}}, A, A, A, {A}},
  };
  for (const Case& c : cases) {
    Fill(c.entries);
    ResetSlot(HASH_PHASE, c.hash, c.killer1, c.killer2);
    // The plan (the order the master shares with its workers) leaves the list and the slot as
    // they were: the picker then hands out the same order.
    Move planned[MAX_LIST_ENTRIES];
    // Must come before TakeAll, which empties the list; a plan that altered the list or the slot
    // would show up as a wrong order there.
    const int count = PlannedOrder(list, PLY, planned, MAX_LIST_ENTRIES);
    EXPECT_EQ(std::vector<Move>(planned, planned + count), c.order) << c.what;
    EXPECT_EQ(TakeAll(), c.order) << c.what;
    // The terminator has reached index 0, so each entry was removed as it was handed out.
    EXPECT_EQ(list[0].score, SENTINEL_SCORE) << c.what;
  }
}

TEST(MovePicker, EmptyListIsExhaustedInEveryPhase) {
  // Relies on the phases being consecutive integers from HASH_PHASE to QUIET_PHASE.
  for (int phase = HASH_PHASE; phase <= QUIET_PHASE; phase++) {
    Fill({});
    // The hash move and killers are set but not in the list, so returning one unchecked would fail
    // here.
    ResetSlot(phase, A, B, C);
    EXPECT_EQ(NextMove(list, PLY), NO_MOVE) << "phase " << phase;
    // Asked again without a reset: exhaustion must last, whatever phase the first call left
    // behind.
    EXPECT_EQ(NextMove(list, PLY), NO_MOVE) << "phase " << phase;
  }
}

TEST(MovePicker, ListRemoveMovesTheLastEntryIntoTheGap) {
  Fill({{A, 1}, {B, 2}, {C, 3}, {D, 4}});
  // The terminator itself carries NO_MOVE, so this must not match it and remove the end of the
  // list.
  EXPECT_EQ(ListRemove(list, NO_MOVE), 0);
  EXPECT_EQ(ListRemove(list, ABSENT), 0);
  EXPECT_EQ(ListRemove(list, B), 1);
  // A B C D becomes A D C: D arrives with its score 4, and the terminator moves up from index 4 to
  // 3.
  EXPECT_EQ(list[1].move, D);
  EXPECT_EQ(list[1].score, 4);
  EXPECT_EQ(list[3].score, SENTINEL_SCORE);
  EXPECT_EQ(ListContains(list, B), 0);
  EXPECT_EQ(ListContains(list, D), 1);
  EXPECT_EQ(ListRemove(list, D), 1);  // the new last entry
  EXPECT_EQ(list[1].move, C);
  EXPECT_EQ(list[2].score, SENTINEL_SCORE);
}

// The steps build on each other. A repeated second killer swaps once its count is the higher: B
// goes from 2:1 to 2:2 without a swap, then 2:3 puts it first as 3:2. A new move enters second
// with count 1 and does not swap in that step, even against a first count of 0, as the first and
// last rows show.
TEST(Killers, SecondKillerIsPromotedWhenItsCountPassesTheFirst) {
  struct Step {
    bool newNode;  // the search zeroes the counts on entry to a node
    Move move;
    KillerSlot after;
  };
  const Step steps[] = {
      {false, A, {0, 1, NO_MOVE, A}}, {false, A, {2, 0, A, NO_MOVE}},
      {false, B, {2, 1, A, B}},       {false, B, {2, 2, A, B}},  // equal counts: no swap
      {false, B, {3, 2, B, A}},       {false, C, {3, 1, B, C}},  // a new move always replaces the second killer
      {false, B, {4, 1, B, C}},       {true, C, {1, 0, C, B}},   // first hit in a node
      {true, D, {0, 1, C, D}},
  };
  ClearKillers();
  for (const Step& step : steps) {
    // Only the counts go; the moves stay, so one hit on the old second killer (1 against 0) is
    // enough to promote it.
    if (step.newNode) ordering.killers[PLY].count1 = ordering.killers[PLY].count2 = 0;
    UpdateKillers(PLY, step.move);
    const KillerSlot& k = ordering.killers[PLY];
    EXPECT_EQ(k.count1, step.after.count1) << step.move;
    EXPECT_EQ(k.count2, step.after.count2) << step.move;
    EXPECT_EQ(k.killer1, step.after.killer1) << step.move;
    EXPECT_EQ(k.killer2, step.after.killer2) << step.move;
  }
  EXPECT_EQ(ordering.killers[PLY + 1].killer2, NO_MOVE);  // other plies untouched
  ClearKillers();
  EXPECT_EQ(ordering.killers[PLY].killer1, NO_MOVE);
  EXPECT_EQ(ordering.killers[PLY].count1, 0);
}

TEST(History, AddsTwoToTheDepthUpToFifteen) {
  struct Case {
    Move move;
    int depth;
    // For ordinary moves this is the code without its high part: 0x30000 + 796 and plain 796 both
    // count at 796. Castling has fixed places, 25 and 23.
    int index;
    // Two to the depth, with the depth capped at 15: depth 3 adds 8, and depth 40 adds 32768 just
    // as 15 does.
    int32_t added;
  };
  const Case cases[] = {
      {12 * 64 + 28, 1, 12 * 64 + 28, 2},
      {12 * 64 + 28, 3, 12 * 64 + 28, 8},
      {0x30000 + 12 * 64 + 28, 14, 12 * 64 + 28, 16384},  // a double step shares the counter
      {0xD0000 + 5 * 64 + 6, 15, 5 * 64 + 6, 32768},
      {0xD0000 + 5 * 64 + 6, 40, 5 * 64 + 6, 32768},
      {CASTLE_KING_SIDE, 2, 25, 4},
      {CASTLE_QUEEN_SIDE, 2, 23, 4},
  };
  for (const Case& c : cases) {
    ClearHistory();
    UpdateHistory(c.move, c.depth);
    EXPECT_EQ(searchBoard.history[c.index], c.added) << c.move << " depth " << c.depth;
    int32_t total = 0;
    // Summing all counters after a clear shows that no other one was raised.
    for (int32_t counter : searchBoard.history) total += counter;
    EXPECT_EQ(total, c.added) << c.move << " depth " << c.depth;
  }
  ClearHistory();
}

TEST(History, HalvesRightAfterPassingOneBillion) {
  ClearHistory();
  const Move move = 12 * 64 + 28;
  // Eight below the bound, so depth 3 lands exactly on it and depth 1 then passes it: 1000000002 /
  // 2 = 500000001.
  searchBoard.history[move] = 1000000000 - 8;
  // A neighbour just under the bound, to show that halving one counter leaves it alone.
  searchBoard.history[move + 1] = 999999999;
  UpdateHistory(move, 3);
  EXPECT_EQ(searchBoard.history[move], 1000000000);  // reaching the bound is not passing it
  UpdateHistory(move, 1);
  EXPECT_EQ(searchBoard.history[move], 500000001);
  EXPECT_EQ(searchBoard.history[move + 1], 999999999);
  searchBoard.history[move] = 999999999;
  UpdateHistory(move, 15);
  // The sum 1000032767 is odd, and integer division drops the half: 500016383.
  EXPECT_EQ(searchBoard.history[move], (999999999 + 32768) / 2);
  ClearHistory();
}

}  // namespace
